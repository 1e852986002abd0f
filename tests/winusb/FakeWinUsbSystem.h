// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv8dfu/winusb/WinUsbSystem.h"

namespace qv8dfu::winusb {

// A device interface of the DFU class as the fake system shows it.
struct FakeDevice {
    std::wstring path;
    std::wstring instanceId;
    std::optional<std::uint64_t> arrival = 1;
    std::vector<std::wstring> locationPaths;
    std::vector<BYTE> deviceDescriptor;
    std::vector<BYTE> configuration;
    std::map<std::pair<UCHAR, USHORT>, std::vector<BYTE>> strings;  // by index and language
    UCHAR interfaceNumber = 0;
    // What every control transfer answers, and the bytes that one to the host brings.
    DWORD transferError = ERROR_SUCCESS;
    std::vector<BYTE> reply;
};

// The system calls of the WinUSB transport on a list of attached devices. Devices open exclusively, as
// WinUSB's do; every handle given out is counted as it is released.
class FakeWinUsbSystem final : public WinUsbSystem {
  public:
    std::vector<FakeDevice> devices;
    // The location paths of the USB hubs that the system lists.
    std::vector<std::wstring> hubs;

    // What the transport has done.
    int filesOpened = 0;
    int descriptorReads = 0;
    std::map<std::uintptr_t, int> fileCloses;   // by file handle
    std::map<std::uintptr_t, int> winUsbFrees;  // by WinUSB handle
    std::vector<WINUSB_SETUP_PACKET> transfers;
    std::optional<ULONG> transferTimeout;  // PIPE_TRANSFER_TIMEOUT of the default pipe
    int deviceInfoSetsLeftOpen() const { return static_cast<int>(sets_.size()); }

    // Unplugs the device of a device interface path.
    void unplug(const std::wstring& path);

    DWORD getClassDevs(const GUID& interfaceClass, HDEVINFO& set) override;
    DWORD destroyDeviceInfoList(HDEVINFO set) override;
    DWORD enumDeviceInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index,
                               SP_DEVICE_INTERFACE_DATA& deviceInterface) override;
    DWORD getDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& deviceInterface,
                                   std::wstring& path, SP_DEVINFO_DATA& device) override;
    DWORD getDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, const DEVPROPKEY& key, DEVPROPTYPE& type,
                            std::vector<BYTE>& value) override;
    DWORD locateDevNode(const std::wstring& instanceId) override;
    DWORD createFile(const std::wstring& path, HANDLE& file) override;
    DWORD closeHandle(HANDLE file) override;
    DWORD winUsbInitialize(HANDLE file, WINUSB_INTERFACE_HANDLE& usb) override;
    DWORD winUsbFree(WINUSB_INTERFACE_HANDLE usb) override;
    DWORD winUsbQueryInterfaceSettings(WINUSB_INTERFACE_HANDLE usb, UCHAR alternateSetting,
                                       USB_INTERFACE_DESCRIPTOR& descriptor) override;
    DWORD winUsbSetPipePolicy(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, ULONG policy, ULONG value) override;
    DWORD winUsbGetDescriptor(WINUSB_INTERFACE_HANDLE usb, UCHAR type, UCHAR index, USHORT languageId,
                              std::span<BYTE> buffer, ULONG& transferred) override;
    DWORD winUsbControlTransfer(WINUSB_INTERFACE_HANDLE usb, const WINUSB_SETUP_PACKET& setup,
                                std::span<BYTE> buffer, ULONG& transferred) override;

  private:
    // A device interface in a listing: what SetupAPI had when the listing was made.
    struct Listed {
        std::wstring path;
        std::wstring instanceId;
        std::optional<std::uint64_t> arrival;
        std::vector<std::wstring> locationPaths;
    };

    FakeDevice* attached(const std::wstring& path);
    // The attached device of a WinUSB handle, or nothing once it has been unplugged.
    FakeDevice* deviceOf(WINUSB_INTERFACE_HANDLE usb);

    std::map<std::uintptr_t, std::vector<Listed>> sets_;
    std::map<std::uintptr_t, std::wstring> openFiles_;   // file handle: device interface path
    std::map<std::uintptr_t, std::wstring> openWinUsb_;  // WinUSB handle: device interface path
    std::uintptr_t nextHandle_ = 0x100;
};

}  // namespace qv8dfu::winusb
