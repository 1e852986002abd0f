// SPDX-License-Identifier: MIT
// The WinUSB transport's system calls, made as they are: each call, and its Win32 error code.
#include "qv8dfu/winusb/WinUsbSystem.h"

// clang-format off
#include <cfgmgr32.h>
// clang-format on

namespace qv8dfu::winusb {
namespace {

// GetLastError is read straight after the failed call, before any other call can overwrite it.
DWORD lastErrorUnless(BOOL succeeded) {
    return succeeded ? ERROR_SUCCESS : GetLastError();
}

class WindowsWinUsbSystem final : public WinUsbSystem {
  public:
    DWORD getClassDevs(const GUID& interfaceClass, HDEVINFO& set) override {
        // Lists only interfaces of devices present now. On failure, set stays
        // INVALID_HANDLE_VALUE, and DeviceInfoSet then skips destroying it.
        set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        return set == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }

    DWORD destroyDeviceInfoList(HDEVINFO set) override {
        return lastErrorUnless(SetupDiDestroyDeviceInfoList(set));
    }

    DWORD enumDeviceInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index,
                               SP_DEVICE_INTERFACE_DATA& deviceInterface) override {
        // SetupAPI checks cbSize and fails the call if it is not the structure's size.
        deviceInterface.cbSize = sizeof(deviceInterface);
        // Past the last index this gives ERROR_NO_MORE_ITEMS, which listInterfaces treats as the
        // end of the listing.
        return lastErrorUnless(
            SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &deviceInterface));
    }

    DWORD getDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& deviceInterface,
                                   std::wstring& path, SP_DEVINFO_DATA& device) override {
        // The first call only asks for the size of the detail, which ends in the path.
        DWORD size = 0;
        // The sizing call is expected to fail with ERROR_INSUFFICIENT_BUFFER after writing the
        // needed size. Any other failure is returned as is.
        if (!SetupDiGetDeviceInterfaceDetailW(set, &deviceInterface, nullptr, 0, &size, nullptr) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return GetLastError();
        }
        // The detail lives in storage aligned for its structure.
        std::vector<SP_DEVICE_INTERFACE_DETAIL_DATA_W> storage(
            size / sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) + 1);
        // size / sizeof + 1 elements always cover at least size bytes. If the structure took 8
        // bytes and size were 100, 13 elements would give 104.
        SP_DEVICE_INTERFACE_DETAIL_DATA_W& detail = storage.front();
        // cbSize is the fixed structure's size, not the buffer's; SetupAPI checks it against the
        // size it expects.
        detail.cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        device.cbSize = sizeof(device);
        // This call also fills device, the device node record that the property lookups take.
        if (!SetupDiGetDeviceInterfaceDetailW(set, &deviceInterface, &detail, size, nullptr, &device)) {
            return GetLastError();
        }
        // DevicePath runs past the structure into the rest of the storage and ends in a zero
        // there.
        path = detail.DevicePath;
        return ERROR_SUCCESS;
    }

    DWORD getDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, const DEVPROPKEY& key, DEVPROPTYPE& type,
                            std::vector<BYTE>& value) override {
        DWORD size = 0;
        // The same two-step pattern: the first call reports the size and type, and only other
        // failures return here.
        if (!SetupDiGetDevicePropertyW(set, &device, &key, &type, nullptr, 0, &size, 0) &&
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return GetLastError();
        }
        // Sized to exactly what the system reported, so the caller can check the byte count
        // against the expected type.
        value.resize(size);
        return lastErrorUnless(
            SetupDiGetDevicePropertyW(set, &device, &key, &type, value.data(), size, &size, 0));
    }

    DWORD locateDevNode(const std::wstring& instanceId) override {
        DEVINST node = 0;
        // CM_Locate_DevNodeW takes a non-const pointer.
        std::wstring id = instanceId;  // the call takes a writable string
        // The configuration manager answers with CONFIGRET codes, not Win32 errors. A missing node
        // becomes ERROR_NO_SUCH_DEVINST, the one value AttachedDevice::hasLeft treats as gone. Any
        // other failure becomes ERROR_GEN_FAILURE.
        switch (CM_Locate_DevNodeW(&node, id.data(), CM_LOCATE_DEVNODE_NORMAL)) {
            case CR_SUCCESS:
                return ERROR_SUCCESS;
            case CR_NO_SUCH_DEVNODE:
                return ERROR_NO_SUCH_DEVINST;
            default:
                return ERROR_GEN_FAILURE;
        }
    }

    DWORD createFile(const std::wstring& path, HANDLE& file) override {
        // WinUsb_Initialize needs a file opened with FILE_FLAG_OVERLAPPED, and control transfers
        // need read and write access.
        file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        return file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    }

    DWORD closeHandle(HANDLE file) override { return lastErrorUnless(CloseHandle(file)); }

    DWORD winUsbInitialize(HANDLE file, WINUSB_INTERFACE_HANDLE& usb) override {
        // usb is valid only when this returns ERROR_SUCCESS; WinUsbSession::open closes the file
        // otherwise.
        return lastErrorUnless(WinUsb_Initialize(file, &usb));
    }

    DWORD winUsbFree(WINUSB_INTERFACE_HANDLE usb) override { return lastErrorUnless(WinUsb_Free(usb)); }

    DWORD winUsbQueryInterfaceSettings(WINUSB_INTERFACE_HANDLE usb, UCHAR alternateSetting,
                                       USB_INTERFACE_DESCRIPTOR& descriptor) override {
        return lastErrorUnless(WinUsb_QueryInterfaceSettings(usb, alternateSetting, &descriptor));
    }

    DWORD winUsbSetPipePolicy(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, ULONG policy, ULONG value) override {
        // The policy value goes by pointer with its byte size. PIPE_TRANSFER_TIMEOUT takes a ULONG
        // of milliseconds.
        return lastErrorUnless(WinUsb_SetPipePolicy(usb, pipe, policy, sizeof(value), &value));
    }

    DWORD winUsbGetDescriptor(WINUSB_INTERFACE_HANDLE usb, UCHAR type, UCHAR index, USHORT languageId,
                              std::span<BYTE> buffer, ULONG& transferred) override {
        // Zeroed first, so a failed call reports no bytes.
        transferred = 0;
        return lastErrorUnless(WinUsb_GetDescriptor(usb, type, index, languageId, buffer.data(),
                                                    static_cast<ULONG>(buffer.size()), &transferred));
    }

    DWORD winUsbControlTransfer(WINUSB_INTERFACE_HANDLE usb, const WINUSB_SETUP_PACKET& setup,
                                std::span<BYTE> buffer, ULONG& transferred) override {
        transferred = 0;
        // With no OVERLAPPED, the call waits until the transfer ends or the pipe timeout set when
        // the connection opened runs out.
        return lastErrorUnless(WinUsb_ControlTransfer(
            usb, setup, buffer.data(), static_cast<ULONG>(buffer.size()), &transferred, nullptr));
    }
};

}  // namespace

// The class has no fields, so every instance behaves the same.
std::shared_ptr<WinUsbSystem> windowsWinUsbSystem() {
    return std::make_shared<WindowsWinUsbSystem>();
}

}  // namespace qv8dfu::winusb
