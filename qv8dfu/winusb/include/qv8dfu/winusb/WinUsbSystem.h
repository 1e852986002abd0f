// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <devpropdef.h>
#include <winusb.h>
// clang-format on

namespace qv8dfu::winusb {

// The Windows calls that the WinUSB transport makes, one function per call, each answering the call's
// Win32 error code (ERROR_SUCCESS, or what GetLastError gave) instead of its BOOL. The transport takes
// every decision above this seam, so that a fake of it can show the transport's handling of whatever
// Windows may answer; the real implementation only calls Windows.
class WinUsbSystem {
  public:
    virtual ~WinUsbSystem() = default;

    // SetupDiGetClassDevsW for the present devices of a device interface class
    // (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE). The set is released with destroyDeviceInfoList.
    virtual DWORD getClassDevs(const GUID& interfaceClass, HDEVINFO& set) = 0;
    // SetupDiDestroyDeviceInfoList.
    virtual DWORD destroyDeviceInfoList(HDEVINFO set) = 0;
    // SetupDiEnumDeviceInterfaces: the index-th interface of the set; ERROR_NO_MORE_ITEMS past the last.
    virtual DWORD enumDeviceInterfaces(HDEVINFO set, const GUID& interfaceClass, DWORD index,
                                       SP_DEVICE_INTERFACE_DATA& deviceInterface) = 0;
    // SetupDiGetDeviceInterfaceDetailW: the interface's path (for CreateFileW) and its device.
    virtual DWORD getDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& deviceInterface,
                                           std::wstring& path, SP_DEVINFO_DATA& device) = 0;
    // SetupDiGetDevicePropertyW: a property of the device, its type and its bytes.
    virtual DWORD getDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, const DEVPROPKEY& key,
                                    DEVPROPTYPE& type, std::vector<BYTE>& value) = 0;
    // CM_Locate_DevNodeW (CM_LOCATE_DEVNODE_NORMAL): whether the device of an instance ID is present.
    // ERROR_SUCCESS when it is, ERROR_NO_SUCH_DEVINST when the system has no such device attached.
    virtual DWORD locateDevNode(const std::wstring& instanceId) = 0;

    // CreateFileW for reading and writing, shared, with FILE_FLAG_OVERLAPPED as WinUSB requires.
    virtual DWORD createFile(const std::wstring& path, HANDLE& file) = 0;
    // CloseHandle.
    virtual DWORD closeHandle(HANDLE file) = 0;

    // WinUsb_Initialize on an opened device file.
    virtual DWORD winUsbInitialize(HANDLE file, WINUSB_INTERFACE_HANDLE& usb) = 0;
    // WinUsb_Free.
    virtual DWORD winUsbFree(WINUSB_INTERFACE_HANDLE usb) = 0;
    // WinUsb_QueryInterfaceSettings: the interface descriptor of an alternate setting.
    virtual DWORD winUsbQueryInterfaceSettings(WINUSB_INTERFACE_HANDLE usb, UCHAR alternateSetting,
                                               USB_INTERFACE_DESCRIPTOR& descriptor) = 0;
    // WinUsb_SetPipePolicy with a ULONG value (such as PIPE_TRANSFER_TIMEOUT in milliseconds).
    virtual DWORD winUsbSetPipePolicy(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, ULONG policy, ULONG value) = 0;
    // WinUsb_GetDescriptor into buffer; transferred is the number of bytes that came.
    virtual DWORD winUsbGetDescriptor(WINUSB_INTERFACE_HANDLE usb, UCHAR type, UCHAR index, USHORT languageId,
                                      std::span<BYTE> buffer, ULONG& transferred) = 0;
    // WinUsb_ControlTransfer on the default pipe, waiting for its end (no OVERLAPPED).
    virtual DWORD winUsbControlTransfer(WINUSB_INTERFACE_HANDLE usb, const WINUSB_SETUP_PACKET& setup,
                                        std::span<BYTE> buffer, ULONG& transferred) = 0;
};

// The implementation that calls Windows.
std::shared_ptr<WinUsbSystem> windowsWinUsbSystem();

}  // namespace qv8dfu::winusb
