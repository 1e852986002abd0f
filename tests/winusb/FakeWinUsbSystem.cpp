// SPDX-License-Identifier: MIT
#include "FakeWinUsbSystem.h"

#include <algorithm>
#include <cstring>

// clang-format off
#include <initguid.h>
#include <devpkey.h>
#include <usbiodef.h>
// clang-format on

namespace qv8dfu::winusb {
namespace {

// Handles are counters cast to pointers; this turns them back into map keys.
std::uintptr_t idOf(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

// Two keys match only when both the format id and the property id agree.
bool sameKey(const DEVPROPKEY& a, const DEVPROPKEY& b) {
    return IsEqualGUID(a.fmtid, b.fmtid) && a.pid == b.pid;
}

// UTF-16 strings, each ending in a zero, and a list's closing zero.
std::vector<BYTE> bytesOf(const std::vector<std::wstring>& strings, bool list) {
    // For {L"ab"} without list, the result is a, b, 0: three units. For {L"a", L"b"} as a list, it
    // is a, 0, b, 0, 0: five units.
    std::wstring units;
    for (const std::wstring& text : strings) {
        units += text;
        units.push_back(L'\0');
    }
    if (list) {
        units.push_back(L'\0');
    }
    std::vector<BYTE> bytes(units.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}

}  // namespace

// Handles that are open on the device stay in openFiles_ and openWinUsb_, so later calls through
// them find no attached device and return ERROR_DEVICE_NOT_CONNECTED.
void FakeWinUsbSystem::unplug(const std::wstring& path) {
    std::erase_if(devices, [&](const FakeDevice& device) { return device.path == path; });
}

// The pointer goes into devices and is valid only until that vector changes.
FakeDevice* FakeWinUsbSystem::attached(const std::wstring& path) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&](const FakeDevice& device) { return device.path == path; });
    return found != devices.end() ? &*found : nullptr;
}

FakeDevice* FakeWinUsbSystem::deviceOf(WINUSB_INTERFACE_HANDLE usb) {
    const auto open = openWinUsb_.find(idOf(usb));
    return open != openWinUsb_.end() ? attached(open->second) : nullptr;
}

// The listing is a snapshot, so an unplug after this call does not change it. The hub class lists
// one entry per hubs element, with a made-up path and instance id, arrival 1, and that hub's
// location path. Any other class lists every device.
DWORD FakeWinUsbSystem::getClassDevs(const GUID& interfaceClass, HDEVINFO& set) {
    std::vector<Listed> listed;
    if (IsEqualGUID(interfaceClass, GUID_DEVINTERFACE_USB_HUB)) {
        for (std::size_t i = 0; i < hubs.size(); ++i) {
            listed.push_back(
                {L"\\\\?\\hub#" + std::to_wstring(i), L"USB\\ROOT_HUB\\" + std::to_wstring(i), 1, {hubs[i]}});
        }
    } else {
        for (const FakeDevice& device : devices) {
            listed.push_back({device.path, device.instanceId, device.arrival, device.locationPaths});
        }
    }
    // One counter serves sets, files and WinUSB handles, so no two handles share an id and none is
    // reused.
    const std::uintptr_t id = nextHandle_++;
    sets_.emplace(id, std::move(listed));
    set = reinterpret_cast<HDEVINFO>(id);
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::destroyDeviceInfoList(HDEVINFO set) {
    // A second destroy of the same set finds nothing and returns ERROR_INVALID_HANDLE, which tests
    // can count on through deviceInfoSetsLeftOpen.
    return sets_.erase(idOf(set)) == 1 ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_INVALID_HANDLE);
}

DWORD FakeWinUsbSystem::enumDeviceInterfaces(HDEVINFO set, const GUID& /*interfaceClass*/, DWORD index,
                                             SP_DEVICE_INTERFACE_DATA& deviceInterface) {
    const auto found = sets_.find(idOf(set));
    if (found == sets_.end()) {
        return ERROR_INVALID_HANDLE;
    }
    if (index >= found->second.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    // The interface class is ignored. The index is kept in Reserved, so the detail and property
    // calls find the same listed entry.
    deviceInterface.Reserved = index;
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::getDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& deviceInterface,
                                                 std::wstring& path, SP_DEVINFO_DATA& device) {
    // at throws std::out_of_range for an unknown set or index instead of returning an error code.
    const Listed& listed = sets_.at(idOf(set)).at(deviceInterface.Reserved);
    path = listed.path;
    device.Reserved = deviceInterface.Reserved;
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::getDeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, const DEVPROPKEY& key,
                                          DEVPROPTYPE& type, std::vector<BYTE>& value) {
    const Listed& listed = sets_.at(idOf(set)).at(device.Reserved);
    if (sameKey(key, DEVPKEY_Device_InstanceId)) {
        type = DEVPROP_TYPE_STRING;
        value = bytesOf({listed.instanceId}, false);
    } else if (sameKey(key, DEVPKEY_Device_LocationPaths) && !listed.locationPaths.empty()) {
        type = DEVPROP_TYPE_STRING_LIST;
        value = bytesOf(listed.locationPaths, true);
    } else if (sameKey(key, DEVPKEY_Device_LastArrivalDate) && listed.arrival) {
        type = DEVPROP_TYPE_FILETIME;
        // The 64-bit arrival value is copied as the FILETIME's eight bytes.
        value.resize(sizeof(*listed.arrival));
        std::memcpy(value.data(), &*listed.arrival, value.size());
    } else {
        return ERROR_NOT_FOUND;
    }
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::locateDevNode(const std::wstring& instanceId) {
    // Checks the attached devices, not a listing, so an unplugged device is missing even while a
    // listing still shows it.
    const bool present = std::any_of(devices.begin(), devices.end(), [&](const FakeDevice& device) {
        return device.instanceId == instanceId;
    });
    return present ? ERROR_SUCCESS : ERROR_NO_SUCH_DEVINST;
}

DWORD FakeWinUsbSystem::createFile(const std::wstring& path, HANDLE& file) {
    if (attached(path) == nullptr) {
        return ERROR_FILE_NOT_FOUND;
    }
    // A second open of the same path fails while the first handle is open; filesOpened counts only
    // successful opens.
    const bool open = std::any_of(openFiles_.begin(), openFiles_.end(),
                                  [&](const auto& entry) { return entry.second == path; });
    if (open) {
        return ERROR_ACCESS_DENIED;  // WinUSB devices open once
    }
    const std::uintptr_t id = nextHandle_++;
    openFiles_.emplace(id, path);
    ++filesOpened;
    file = reinterpret_cast<HANDLE>(id);
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::closeHandle(HANDLE file) {
    // Every call is counted per handle, even one on an unknown handle, so tests can detect double
    // closes.
    ++fileCloses[idOf(file)];
    return openFiles_.erase(idOf(file)) == 1 ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_INVALID_HANDLE);
}

DWORD FakeWinUsbSystem::winUsbInitialize(HANDLE file, WINUSB_INTERFACE_HANDLE& usb) {
    const auto open = openFiles_.find(idOf(file));
    if (open == openFiles_.end()) {
        return ERROR_INVALID_HANDLE;
    }
    const std::uintptr_t id = nextHandle_++;
    // The WinUSB handle is tied to the device path, not to the file handle, so it keeps working
    // after the file is closed until the device is unplugged.
    openWinUsb_.emplace(id, open->second);
    usb = reinterpret_cast<WINUSB_INTERFACE_HANDLE>(id);
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::winUsbFree(WINUSB_INTERFACE_HANDLE usb) {
    ++winUsbFrees[idOf(usb)];
    return openWinUsb_.erase(idOf(usb)) == 1 ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_INVALID_HANDLE);
}

DWORD FakeWinUsbSystem::winUsbQueryInterfaceSettings(WINUSB_INTERFACE_HANDLE usb, UCHAR alternateSetting,
                                                     USB_INTERFACE_DESCRIPTOR& descriptor) {
    FakeDevice* device = deviceOf(usb);
    if (device == nullptr) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // Only alternate setting 0 exists; any other returns ERROR_NO_MORE_ITEMS.
    if (alternateSetting != 0) {
        return ERROR_NO_MORE_ITEMS;
    }
    descriptor = {};
    descriptor.bLength = sizeof(descriptor);
    // USB's descriptor type for an interface descriptor.
    descriptor.bDescriptorType = 4;
    descriptor.bInterfaceNumber = device->interfaceNumber;
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::winUsbSetPipePolicy(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, ULONG policy,
                                            ULONG value) {
    if (deviceOf(usb) == nullptr) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // Only the default pipe's transfer timeout is recorded; other policies are accepted and
    // ignored.
    if (pipe == 0 && policy == PIPE_TRANSFER_TIMEOUT) {
        transferTimeout = value;
    }
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::winUsbGetDescriptor(WINUSB_INTERFACE_HANDLE usb, UCHAR type, UCHAR index,
                                            USHORT languageId, std::span<BYTE> buffer, ULONG& transferred) {
    transferred = 0;
    FakeDevice* device = deviceOf(usb);
    if (device == nullptr) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // Counts each read on an attached device, including a failed string lookup.
    ++descriptorReads;
    const std::vector<BYTE>* answer = nullptr;
    if (type == USB_DEVICE_DESCRIPTOR_TYPE) {
        answer = &device->deviceDescriptor;
    } else if (type == USB_CONFIGURATION_DESCRIPTOR_TYPE) {
        answer = &device->configuration;
    } else if (const auto string = device->strings.find({index, languageId});
               string != device->strings.end()) {
        answer = &string->second;
    } else {
        return ERROR_GEN_FAILURE;  // the device stalls a request for a string it does not have
    }
    // The answer is cut to the buffer: an 18-byte descriptor read into an 8-byte buffer gives
    // transferred 8.
    transferred = static_cast<ULONG>(std::min(answer->size(), buffer.size()));
    std::copy_n(answer->begin(), transferred, buffer.begin());
    return ERROR_SUCCESS;
}

DWORD FakeWinUsbSystem::winUsbControlTransfer(WINUSB_INTERFACE_HANDLE usb, const WINUSB_SETUP_PACKET& setup,
                                              std::span<BYTE> buffer, ULONG& transferred) {
    transferred = 0;
    FakeDevice* device = deviceOf(usb);
    if (device == nullptr) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    // Recorded before the error check, so failed transfers also appear in transfers.
    transfers.push_back(setup);
    if (device->transferError != ERROR_SUCCESS) {
        return device->transferError;
    }
    // When bit 7 of the request type is clear, the transfer goes to the device, and the whole
    // buffer counts as sent; otherwise reply is copied, cut to the buffer.
    if ((setup.RequestType & 0x80u) == 0) {
        transferred = static_cast<ULONG>(buffer.size());
        return ERROR_SUCCESS;
    }
    transferred = static_cast<ULONG>(std::min(device->reply.size(), buffer.size()));
    std::copy_n(device->reply.begin(), transferred, buffer.begin());
    return ERROR_SUCCESS;
}

}  // namespace qv8dfu::winusb
