// SPDX-License-Identifier: MIT
// The USB device nodes that Windows has, through SetupAPI: for doctor and the driver step, which look for
// loaders that WinUSB does not drive.
#include <windows.h>
// SetupAPI after windows.h, which it needs.
#include <setupapi.h>

#include <memory>
#include <string>
#include <vector>

#include "DriverBinding.h"

namespace cli {
namespace {

struct DeviceInfoSetDeleter {
    void operator()(void* set) const { SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoSet = std::unique_ptr<void, DeviceInfoSetDeleter>;

// The device instance IDs, hardware IDs and service names that SetupAPI gives are ASCII, so its ANSI
// calls give them unchanged.
std::vector<char> registryProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD size = 0;
    if (SetupDiGetDeviceRegistryPropertyA(set, &device, property, nullptr, nullptr, 0, &size) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return {};  // not set for this device, as the service of a device without a driver
    }
    std::vector<char> value(size + 2, '\0');  // room for the terminators that a value may lack
    if (!SetupDiGetDeviceRegistryPropertyA(set, &device, property, nullptr,
                                           reinterpret_cast<BYTE*>(value.data()), size, nullptr)) {
        return {};
    }
    return value;
}

// The strings of a REG_MULTI_SZ value, each ended by a NUL, the list by an empty one.
std::vector<std::string> multiString(const std::vector<char>& value) {
    std::vector<std::string> strings;
    if (value.empty()) {
        return strings;
    }
    for (const char* entry = value.data(); *entry != '\0'; entry += strings.back().size() + 1) {
        strings.emplace_back(entry);
    }
    return strings;
}

std::string instanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
    DWORD size = 0;
    SetupDiGetDeviceInstanceIdA(set, &device, nullptr, 0, &size);
    std::string id(size, '\0');
    if (size == 0 || !SetupDiGetDeviceInstanceIdA(set, &device, id.data(), size, nullptr)) {
        return {};
    }
    id.resize(size - 1);  // without its terminator
    return id;
}

}  // namespace

std::vector<UsbDeviceNode> presentUsbDevices() {
    HDEVINFO raw = SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    if (raw == INVALID_HANDLE_VALUE) {
        return {};
    }
    DeviceInfoSet set(raw);
    std::vector<UsbDeviceNode> nodes;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(raw, i, &device); ++i) {
        std::vector<char> service = registryProperty(raw, device, SPDRP_SERVICE);
        nodes.push_back({instanceId(raw, device),
                         multiString(registryProperty(raw, device, SPDRP_HARDWAREID)),
                         service.empty() ? std::string() : std::string(service.data())});
    }
    return nodes;
}

}  // namespace cli
