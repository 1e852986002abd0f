// SPDX-License-Identifier: MIT
#include "qv8dfu/usb/UsbTransport.h"

#include <algorithm>
#include <tuple>

#include "LibusbDescriptors.h"
#include "UsbConnection.h"
#include "qv8dfu/usb/LibusbErrors.h"

namespace qv8dfu::usb {
namespace {

// Where a device sits: the sort key of the device order.
struct Position {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;
    std::uint8_t address = 0;

    // The comparison is lexicographic and the port vectors compare element by element, with a
    // prefix first: on bus 1, ports {2} sorts before {2,1}, which sorts before {3}.
    friend bool operator<(const Position& a, const Position& b) {
        return std::tie(a.bus, a.ports, a.address) < std::tie(b.bus, b.ports, b.address);
    }
};

Position positionOf(libusb_device* device) {
    Position position;
    position.bus = libusb_get_bus_number(device);
    position.address = libusb_get_device_address(device);
    // libusb_get_port_numbers returns a negative error when the array is too short and zero for a
    // device with no ports; either leaves ports empty, so the device sorts by bus and address
    // alone.
    std::array<std::uint8_t, 8> ports{};  // USB 3 allows at most 7 tiers of hubs
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (depth > 0) {
        position.ports.assign(ports.begin(), ports.begin() + depth);
    }
    return position;
}

// The longest string descriptor there can be: bLength is one byte.
constexpr std::size_t kMaxStringDescriptor = 255;

}  // namespace

std::unique_ptr<UsbTransport> UsbTransport::create(std::string& failure) {
    libusb_context* context = nullptr;
    if (const int result = libusb_init(&context); result != LIBUSB_SUCCESS) {
        // libusb's own text for the error is appended, so the caller can show the reason as it is.
        failure = std::string("cannot start libusb: ") + libusb_strerror(result);
        return nullptr;
    }
    return std::unique_ptr<UsbTransport>(new UsbTransport(ContextPtr(context)));
}

// watcher_ is built from context_.get() after context_ has taken the context, because it is
// declared after it.
UsbTransport::UsbTransport(ContextPtr context) : context_(std::move(context)) {}

UsbTransport::~UsbTransport() {
    // The watcher's thread reads the departure marks: it ends before they do.
    watcher_.stop();
}

TransportError UsbTransport::enumerate(std::vector<DeviceKey>& devices) {
    const DeviceList list(context_.get());
    if (list.status() < 0) {
        return toTransportError(static_cast<int>(list.status()));
    }
    std::vector<std::pair<Position, libusb_device*>> attached;
    // Every attached device is listed, not only those with a DFU interface.
    for (libusb_device* device : list) {
        attached.emplace_back(positionOf(device), device);
    }
    std::sort(attached.begin(), attached.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    std::map<DeviceKey, DevicePtr> stillKnown;
    devices.clear();
    for (const auto& [position, device] : attached) {
        // Devices are matched by their libusb device object: a device that stayed attached keeps
        // its object, and the reference in known_ stops that object being reused for a newcomer.
        // The search is linear for each device.
        const auto known = std::find_if(known_.begin(), known_.end(),
                                        [device](const auto& entry) { return entry.second.get() == device; });
        // A device not seen before takes the next counter value: with keys 1 and 2 already given,
        // a newcomer gets 3 and nextKey_ becomes 4.
        const DeviceKey key = known != known_.end() ? known->first : nextKey_++;
        // The map takes a reference of its own before the device list frees its references at the
        // end of this call.
        stillKnown.emplace(key, shareDevice(device));
        devices.push_back(key);
    }
    // Devices no longer attached drop out here and their references are released, so find()
    // returns null for their keys and callers get NoDevice.
    known_ = std::move(stillKnown);
    return TransportError::None;
}

libusb_device* UsbTransport::find(DeviceKey device) const {
    const auto known = known_.find(device);
    return known != known_.end() ? known->second.get() : nullptr;
}

TransportError UsbTransport::deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) {
    libusb_device* usbDevice = find(device);
    if (usbDevice == nullptr) {
        return TransportError::NoDevice;
    }
    libusb_device_descriptor parsed{};
    if (const int result = libusb_get_device_descriptor(usbDevice, &parsed); result != LIBUSB_SUCCESS) {
        return toTransportError(result);
    }
    descriptor = deviceDescriptorBytes(parsed);
    return TransportError::None;
}

TransportError UsbTransport::configurationDescriptor(DeviceKey device,
                                                     std::vector<std::uint8_t>& descriptor) {
    libusb_device* usbDevice = find(device);
    if (usbDevice == nullptr) {
        return TransportError::NoDevice;
    }
    libusb_config_descriptor* raw = nullptr;
    if (const int result = libusb_get_active_config_descriptor(usbDevice, &raw); result != LIBUSB_SUCCESS) {
        // An unconfigured device has no active configuration (LIBUSB_ERROR_NOT_FOUND: Other).
        return toTransportError(result);
    }
    const ConfigPtr config(raw);
    descriptor = configurationBytes(*config);
    return TransportError::None;
}

TransportError UsbTransport::stringDescriptor(DeviceKey device, std::uint8_t index, std::uint16_t languageId,
                                              std::vector<std::uint8_t>& descriptor) {
    libusb_device* usbDevice = find(device);
    if (usbDevice == nullptr) {
        return TransportError::NoDevice;
    }
    // Strings are not cached by the platform: they take a request to the device, hence an open handle.
    libusb_device_handle* raw = nullptr;
    // Opening can fail even though the device is listed, for example with AccessDenied; the error
    // is passed through unchanged.
    if (const int result = libusb_open(usbDevice, &raw); result != LIBUSB_SUCCESS) {
        return toTransportError(result);
    }
    const HandlePtr handle(raw);
    std::array<unsigned char, kMaxStringDescriptor> buffer{};
    // The request is spelt out rather than left to libusb_get_string_descriptor, whose fixed 1 s would
    // time out before the library's documented wait for every control transfer.
    const int length = libusb_control_transfer(
        handle.get(), LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
        static_cast<std::uint16_t>(LIBUSB_DT_STRING << 8 | index), languageId, buffer.data(),
        static_cast<std::uint16_t>(buffer.size()), static_cast<unsigned>(kControlTransferTimeout.count()));
    // A negative result is a libusb error; otherwise it is the number of bytes the device sent, at
    // most 255.
    if (length < 0) {
        return toTransportError(length);
    }
    // Only the bytes received are kept, so a short reply gives a short descriptor.
    descriptor.assign(buffer.begin(), buffer.begin() + length);
    return TransportError::None;
}

TransportError UsbTransport::portPath(DeviceKey device, std::string& path) {
    libusb_device* usbDevice = find(device);
    if (usbDevice == nullptr) {
        return TransportError::NoDevice;
    }
    const Position position = positionOf(usbDevice);
    // The path is the bus, then the first port after a dash and the deeper ports after dots: bus 1
    // with ports {2,4} gives "1-2.4", and a device with no ports gives "1".
    path = std::to_string(position.bus);
    for (std::size_t tier = 0; tier < position.ports.size(); ++tier) {
        path += (tier == 0 ? '-' : '.') + std::to_string(position.ports[tier]);
    }
    return TransportError::None;
}

TransportError UsbTransport::open(DeviceKey device, std::uint8_t interfaceNumber,
                                  std::unique_ptr<Connection>& connection) {
    libusb_device* usbDevice = find(device);
    if (usbDevice == nullptr) {
        return TransportError::NoDevice;
    }
    // The mark is keyed on the bus address, not the device key, because the watcher reports places
    // on the bus. If opening fails, the mark dies with the argument and is pruned by a later
    // watch.
    return UsbConnection::open(usbDevice, interfaceNumber, departures_.watch(busAddressOf(usbDevice)),
                               connection);
}

TransportError UsbTransport::startHotplug(HotplugCallback onChange) {
    // A departure marks the device's connections before anyone hears of it, so that whoever the
    // notification reaches finds them gone.
    return watcher_.start([this, onChange = std::move(onChange)](HotplugEvent event, BusAddress device) {
        // Arrivals pass straight through; only departures touch the marks.
        if (event == HotplugEvent::Left) {
            departures_.markGone(device);
        }
        // The library's callback receives only the event; the bus address stays inside the
        // transport.
        onChange(event);
    });
}

void UsbTransport::stopHotplug() {
    watcher_.stop();
}

}  // namespace qv8dfu::usb

namespace qv8dfu {

// When libusb cannot start, transport stays null and failure holds the reason.
TransportChoice makeUsbTransport() {
    TransportChoice start;
    start.transport = usb::UsbTransport::create(start.failure);
    return start;
}

}  // namespace qv8dfu
