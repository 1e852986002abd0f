// SPDX-License-Identifier: MIT
#include "qv8dfu/winusb/WinUsbTransport.h"

// clang-format off
// Before any header that brings the system's, whose macros rename some of its declarations.
#include "platform/DeviceNotifications.h"
// clang-format on

#include <algorithm>
#include <cstring>
#include <set>

#include "AttachedDevice.h"
#include "WinUsbConnection.h"
#include "WinUsbSession.h"
#include "qv8dfu/winusb/UsbLocation.h"
#include "qv8dfu/winusb/WinUsbErrors.h"
#include "qv8dfu/winusb/WinUsbSystem.h"

// clang-format off
#include <initguid.h>
#include <devpkey.h>
#include <usbiodef.h>
// clang-format on

namespace qv8dfu::winusb {
namespace {

// The longest descriptor that bLength can announce.
constexpr std::size_t kMaxStringDescriptor = 255;
constexpr std::size_t kConfigurationHeaderLength = 9;

GUID toGuid(const platform::Guid& guid) {
    GUID converted{guid.data1, guid.data2, guid.data3, {}};
    std::copy(guid.data4.begin(), guid.data4.end(), converted.Data4);
    return converted;
}

// A device interface of a listing, with what the transport reads of its device node.
struct ListedInterface {
    std::wstring path;
    std::wstring instanceId;
    std::optional<std::uint64_t> arrival;
    std::vector<std::wstring> locationPaths;
};

// The UTF-16 strings of a DEVPROP_TYPE_STRING or DEVPROP_TYPE_STRING_LIST value: each ends in a zero,
// the list in an empty string.
std::vector<std::wstring> stringsOf(const std::vector<BYTE>& value) {
    std::vector<wchar_t> units(value.size() / sizeof(wchar_t));
    std::memcpy(units.data(), value.data(), units.size() * sizeof(wchar_t));
    std::vector<std::wstring> strings;
    for (auto start = units.begin(); start != units.end();) {
        const auto end = std::find(start, units.end(), L'\0');
        if (end == start) {
            break;
        }
        strings.emplace_back(start, end);
        start = end == units.end() ? end : end + 1;
    }
    return strings;
}

// A device interface set of SetupAPI, released at the end of the scope.
class DeviceInfoSet {
  public:
    DeviceInfoSet(WinUsbSystem& system, const GUID& interfaceClass) : system_(system) {
        error_ = system_.getClassDevs(interfaceClass, set_);
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    ~DeviceInfoSet() {
        if (error_ == ERROR_SUCCESS) {
            system_.destroyDeviceInfoList(set_);
        }
    }

    DWORD error() const { return error_; }
    HDEVINFO get() const { return set_; }

  private:
    WinUsbSystem& system_;
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    DWORD error_;
};

// One property of a device, if the system has it with the expected type.
std::optional<std::vector<BYTE>> propertyOf(WinUsbSystem& system, HDEVINFO set, SP_DEVINFO_DATA& device,
                                            const DEVPROPKEY& key, DEVPROPTYPE expectedType) {
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    std::vector<BYTE> value;
    if (system.getDeviceProperty(set, device, key, type, value) != ERROR_SUCCESS || type != expectedType) {
        return std::nullopt;
    }
    return value;
}

// The present device interfaces of a class. A device interface that leaves while it is being read is
// not listed; only a listing that cannot be made at all is an error.
DWORD listInterfaces(WinUsbSystem& system, const GUID& interfaceClass, std::vector<ListedInterface>& listed) {
    listed.clear();
    const DeviceInfoSet set(system, interfaceClass);
    if (set.error() != ERROR_SUCCESS) {
        return set.error();
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA deviceInterface{};
        deviceInterface.cbSize = sizeof(deviceInterface);
        if (const DWORD error =
                system.enumDeviceInterfaces(set.get(), interfaceClass, index, deviceInterface);
            error != ERROR_SUCCESS) {
            return error == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : error;
        }
        ListedInterface found;
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        if (system.getDeviceInterfaceDetail(set.get(), deviceInterface, found.path, device) !=
            ERROR_SUCCESS) {
            continue;
        }
        const auto instanceId =
            propertyOf(system, set.get(), device, DEVPKEY_Device_InstanceId, DEVPROP_TYPE_STRING);
        if (!instanceId || stringsOf(*instanceId).empty()) {
            continue;
        }
        found.instanceId = stringsOf(*instanceId).front();
        // Both optional: a system without the arrival time tells re-plugged devices apart by their
        // departure marks only, and a device without a location path has no port path.
        if (const auto arrival =
                propertyOf(system, set.get(), device, DEVPKEY_Device_LastArrivalDate, DEVPROP_TYPE_FILETIME);
            arrival && arrival->size() == sizeof(std::uint64_t)) {
            std::uint64_t time = 0;
            std::memcpy(&time, arrival->data(), sizeof(time));
            found.arrival = time;
        }
        if (const auto paths = propertyOf(system, set.get(), device, DEVPKEY_Device_LocationPaths,
                                          DEVPROP_TYPE_STRING_LIST)) {
            found.locationPaths = stringsOf(*paths);
        }
        listed.push_back(std::move(found));
    }
}

// The device order: devices with a USB location first, by location, then by device interface path.
bool comesBefore(const AttachedDevice& a, const AttachedDevice& b) {
    const bool aLocated = a.location.has_value();
    const bool bLocated = b.location.has_value();
    if (aLocated != bLocated) {
        return aLocated;
    }
    if (aLocated && *a.location != *b.location) {
        return *a.location < *b.location;
    }
    return a.path < b.path;
}

}  // namespace

WinUsbTransport::WinUsbTransport(std::shared_ptr<WinUsbSystem> system) : system_(std::move(system)) {}

WinUsbTransport::~WinUsbTransport() = default;

TransportError WinUsbTransport::enumerate(std::vector<DeviceKey>& devices) {
    std::vector<ListedInterface> listed;
    if (const DWORD error = listInterfaces(*system_, toGuid(platform::kDfuDeviceInterfaceClass), listed);
        error != ERROR_SUCCESS) {
        return toTransportError(error);
    }
    std::vector<std::pair<DeviceKey, std::shared_ptr<AttachedDevice>>> attached;
    for (ListedInterface& found : listed) {
        const auto known = std::find_if(known_.begin(), known_.end(), [&](const auto& entry) {
            const AttachedDevice& device = *entry.second;
            return device.path == found.path && device.instanceId == found.instanceId &&
                   device.arrival == found.arrival && !device.departed;
        });
        if (known != known_.end()) {
            attached.emplace_back(*known);
            continue;
        }
        auto location = usbLocationOf(found.locationPaths);
        attached.emplace_back(
            nextKey_++, std::make_shared<AttachedDevice>(std::move(found.path), std::move(found.instanceId),
                                                         found.arrival, std::move(location)));
    }
    std::sort(attached.begin(), attached.end(),
              [](const auto& a, const auto& b) { return comesBefore(*a.second, *b.second); });
    devices.clear();
    known_.clear();
    for (auto& [key, device] : attached) {
        devices.push_back(key);
        known_.emplace(key, std::move(device));
    }
    return TransportError::None;
}

AttachedDevice* WinUsbTransport::find(DeviceKey device) const {
    const auto known = known_.find(device);
    return known != known_.end() ? known->second.get() : nullptr;
}

TransportError WinUsbTransport::readDescriptor(AttachedDevice& device, std::uint8_t type, std::uint8_t index,
                                               std::uint16_t languageId,
                                               std::vector<std::uint8_t>& descriptor) {
    ULONG transferred = 0;
    const auto read = [&](WinUsbSystem& system, WINUSB_INTERFACE_HANDLE usb) {
        return system.winUsbGetDescriptor(usb, type, index, languageId, descriptor, transferred);
    };
    DWORD error = ERROR_INVALID_HANDLE;
    if (const std::shared_ptr<WinUsbSession> held = device.session.lock()) {
        error = held->whileOpen(read);
    }
    // No connection, or it closed meanwhile: a session of the read's own.
    if (error == ERROR_INVALID_HANDLE) {
        std::shared_ptr<WinUsbSession> own;
        if (const TransportError opened = WinUsbSession::open(system_, device.path, own);
            opened != TransportError::None) {
            return opened;
        }
        error = own->whileOpen(read);
    }
    if (error != ERROR_SUCCESS) {
        return toTransportError(error);
    }
    descriptor.resize(std::min<std::size_t>(transferred, descriptor.size()));
    return TransportError::None;
}

TransportError WinUsbTransport::deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) {
    AttachedDevice* attached = find(device);
    if (attached == nullptr) {
        return TransportError::NoDevice;
    }
    if (!attached->deviceDescriptor) {
        std::vector<std::uint8_t> bytes(usb::kDeviceDescriptorLength);
        if (const TransportError error = readDescriptor(*attached, usb::DEVICE_DESCRIPTOR, 0, 0, bytes);
            error != TransportError::None) {
            return error;
        }
        // A short or foreign answer is not a device descriptor.
        if (bytes.size() != usb::kDeviceDescriptorLength || bytes[1] != usb::DEVICE_DESCRIPTOR) {
            return TransportError::Io;
        }
        attached->deviceDescriptor.emplace();
        std::copy(bytes.begin(), bytes.end(), attached->deviceDescriptor->begin());
    }
    descriptor = *attached->deviceDescriptor;
    return TransportError::None;
}

TransportError WinUsbTransport::configurationDescriptor(DeviceKey device,
                                                        std::vector<std::uint8_t>& descriptor) {
    AttachedDevice* attached = find(device);
    if (attached == nullptr) {
        return TransportError::NoDevice;
    }
    if (!attached->configuration) {
        // The header first, for wTotalLength; then the whole, interfaces and functional descriptors with it.
        std::vector<std::uint8_t> bytes(kConfigurationHeaderLength);
        if (const TransportError error =
                readDescriptor(*attached, usb::CONFIGURATION_DESCRIPTOR, 0, 0, bytes);
            error != TransportError::None) {
            return error;
        }
        if (bytes.size() != kConfigurationHeaderLength || bytes[1] != usb::CONFIGURATION_DESCRIPTOR) {
            return TransportError::Io;
        }
        const std::size_t totalLength = bytes[2] | bytes[3] << 8;
        if (totalLength < kConfigurationHeaderLength) {
            return TransportError::Io;
        }
        bytes.resize(totalLength);
        if (const TransportError error =
                readDescriptor(*attached, usb::CONFIGURATION_DESCRIPTOR, 0, 0, bytes);
            error != TransportError::None) {
            return error;
        }
        // Fewer bytes than the header announced: the descriptors it promises are missing.
        if (bytes.size() != totalLength) {
            return TransportError::Io;
        }
        attached->configuration = std::move(bytes);
    }
    descriptor = *attached->configuration;
    return TransportError::None;
}

TransportError WinUsbTransport::stringDescriptor(DeviceKey device, std::uint8_t index,
                                                 std::uint16_t languageId,
                                                 std::vector<std::uint8_t>& descriptor) {
    AttachedDevice* attached = find(device);
    if (attached == nullptr) {
        return TransportError::NoDevice;
    }
    // A string that the device does not have is a stalled request, which WinUSB reports as
    // ERROR_GEN_FAILURE: Stall, as on a real device.
    descriptor.resize(kMaxStringDescriptor);
    return readDescriptor(*attached, usb::STRING_DESCRIPTOR, index, languageId, descriptor);
}

TransportError WinUsbTransport::portPath(DeviceKey device, std::string& path) {
    AttachedDevice* attached = find(device);
    if (attached == nullptr) {
        return TransportError::NoDevice;
    }
    if (!attached->location) {
        return TransportError::Other;  // its location paths name no USB port
    }
    std::vector<ListedInterface> hubs;
    if (const DWORD error = listInterfaces(*system_, GUID_DEVINTERFACE_USB_HUB, hubs);
        error != ERROR_SUCCESS) {
        return toTransportError(error);
    }
    std::set<std::wstring> rootHubs{attached->location->rootHub};
    for (const ListedInterface& hub : hubs) {
        for (const std::wstring& locationPath : hub.locationPaths) {
            if (std::optional<std::wstring> root = rootHubOf(locationPath)) {
                rootHubs.insert(std::move(*root));
            }
        }
    }
    const auto bus = std::distance(rootHubs.begin(), rootHubs.find(attached->location->rootHub)) + 1;
    path = portPathText(static_cast<unsigned>(bus), attached->location->ports);
    return TransportError::None;
}

TransportError WinUsbTransport::open(DeviceKey device, std::uint8_t interfaceNumber,
                                     std::unique_ptr<Connection>& connection) {
    const auto known = known_.find(device);
    if (known == known_.end()) {
        return TransportError::NoDevice;
    }
    const std::shared_ptr<AttachedDevice>& attached = known->second;
    std::shared_ptr<WinUsbSession> session;
    if (const TransportError error = WinUsbSession::open(system_, attached->path, session);
        error != TransportError::None) {
        return error;
    }
    USB_INTERFACE_DESCRIPTOR settings{};
    const DWORD queried = session->whileOpen([&](WinUsbSystem& system, WINUSB_INTERFACE_HANDLE usb) {
        return system.winUsbQueryInterfaceSettings(usb, 0, settings);
    });
    if (queried != ERROR_SUCCESS) {
        return toTransportError(queried);
    }
    // WinUSB holds one interface of the device per device interface: the library's must be that one.
    if (settings.bInterfaceNumber != interfaceNumber) {
        return TransportError::Other;
    }
    // Every request of the library waits as long as it documents, whatever the system's default.
    const DWORD timed = session->whileOpen([](WinUsbSystem& system, WINUSB_INTERFACE_HANDLE usb) {
        return system.winUsbSetPipePolicy(usb, 0, PIPE_TRANSFER_TIMEOUT,
                                          static_cast<ULONG>(kControlTransferTimeout.count()));
    });
    if (timed != ERROR_SUCCESS) {
        return toTransportError(timed);
    }
    attached->session = session;
    connection = std::make_unique<WinUsbConnection>(system_, attached, std::move(session));
    return TransportError::None;
}

TransportError WinUsbTransport::startHotplug(HotplugCallback /*onChange*/) {
    // The system notifies the program's windows itself (see the class comment).
    return TransportError::None;
}

void WinUsbTransport::stopHotplug() {}

}  // namespace qv8dfu::winusb

namespace qv8dfu {

TransportChoice makeWinUsbTransport() {
    TransportChoice start;
    start.transport = std::make_unique<winusb::WinUsbTransport>(winusb::windowsWinUsbSystem());
    return start;
}

}  // namespace qv8dfu
