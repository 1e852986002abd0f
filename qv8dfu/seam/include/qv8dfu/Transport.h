// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qv8dfu/DeviceApi.h"
#include "qv8dfu/UsbDfu.h"

// The seam between libqv8dfu's C functions and the bus that carries their requests. Above it, written
// once for every transport: the C functions (qv8dfu/Functions.h lists them), the DFU 1.0 request
// encoding, the device list and the handles, and the mapping of transport errors to result codes. Below
// it, one transport per kind of bus: libusb for real devices on Linux, WinUSB for real devices on
// Windows, WebUSB for real devices in a web page, the simulated bus for the simulated loader. A further transport implements Transport and
// Connection below, returns a TransportChoice from its factory, and is chosen in the library's transport
// selection; nothing above the seam changes.
//
// The library serialises the transport's own calls (enumeration, descriptors, opening). The calls on one
// connection are serialised too, but different connections are used from different threads at once,
// alongside the transport's calls. The hot-plug callback may come from any thread.
namespace qv8dfu {

// What went wrong below the seam. The library turns each into one result code of uQV8DFU.h.
enum class TransportError {
    None,          // success
    NoDevice,      // the device is not (or no longer) attached
    Stall,         // the device stalled the control request (libusb: LIBUSB_ERROR_PIPE)
    Timeout,       // the device did not answer within the timeout
    Io,            // the transfer failed on the bus
    Overflow,      // the device sent more bytes than the request asked for
    AccessDenied,  // this user may not open the device
    Busy,          // another program has claimed the interface
    NoMemory,      // an allocation failed
    Other,         // any other failure of the USB stack
};

// Names an attached device for as long as it stays attached. A transport never gives the key of a
// device that has gone to another device (a counter, or a bus path plus an arrival serial).
using DeviceKey = std::uint64_t;

// How long the library lets a control transfer take before it gives up: every request to the device,
// descriptor reads included (QVDFU_ERROR_TIMEOUT documents it).
inline constexpr std::chrono::milliseconds kControlTransferTimeout{5000};

// The outcome of a control transfer: an error, or the number of data bytes moved.
struct TransferResult {
    TransportError error = TransportError::None;
    std::size_t transferred = 0;
};

// An opened device whose DFU interface is claimed. Destroying it releases the interface and closes the
// device if close() has not done so.
class Connection {
  public:
    virtual ~Connection() = default;

    // One control transfer on endpoint 0, waiting at most kControlTransferTimeout. data.size() equals
    // setup.wLength. Device to host: the device's answer is written to the front of data (a shorter
    // answer is not an error here; the library judges it). Host to device: data is sent.
    // NoDevice once the device has been unplugged; Stall when the device stalled the request.
    virtual TransferResult controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) = 0;

    // Releases the DFU interface and closes the device. A device that has been unplugged closes without
    // an error. After close() the connection is not used again.
    virtual TransportError close() = 0;

    // True once the transport has seen the device leave (a hot-plug departure). Asks the device
    // nothing; may be called from any thread.
    virtual bool gone() const = 0;
};

// What the transport reports through the hot-plug callback.
enum class HotplugEvent { Arrived, Left };
using HotplugCallback = std::function<void(HotplugEvent)>;

// One kind of bus. Every hook names a device by the key that enumerate() gave; a key whose device has
// gone gives NoDevice.
class Transport {
  public:
    virtual ~Transport() = default;

    // The attached devices, in a stable order (a device keeps its position relative to the others while
    // it stays attached; a new device may come anywhere). The device index is the position in the list.
    virtual TransportError enumerate(std::vector<DeviceKey>& devices) = 0;

    // The 18-byte USB standard device descriptor.
    virtual TransportError deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) = 0;

    // The whole active configuration descriptor (wTotalLength bytes: configuration, interfaces,
    // functional and endpoint descriptors), from which the library finds the DFU interface.
    virtual TransportError configurationDescriptor(DeviceKey device,
                                                   std::vector<std::uint8_t>& descriptor) = 0;

    // String descriptor index in language languageId, as the device sends it: bLength, bDescriptorType 3,
    // then UTF-16LE code units. Index 0 (with languageId 0) is the table of supported language IDs.
    // A string index that the device does not have gives Stall, as a real device does.
    virtual TransportError stringDescriptor(DeviceKey device, std::uint8_t index, std::uint16_t languageId,
                                            std::vector<std::uint8_t>& descriptor) = 0;

    // Where the device is plugged in, as "BUS-PORT.PORT...": the bus number, then the port numbers from
    // the root hub down (as the kernel names USB devices, for example "1-4.2"). The same for a device
    // plugged out and in again on the same port, so that scripts can name a board by it.
    virtual TransportError portPath(DeviceKey device, std::string& path) = 0;

    // Opens the device and claims interface interfaceNumber. Opening a device that is already open
    // through this transport is not asked for: the library shares one connection per device.
    virtual TransportError open(DeviceKey device, std::uint8_t interfaceNumber,
                                std::unique_ptr<Connection>& connection) = 0;

    // From now on, calls onChange whenever a device arrives or leaves, from any thread, until
    // stopHotplug() or the transport's destruction. onChange must not call into the library; the
    // library's callback only broadcasts the platform's device-change notification.
    virtual TransportError startHotplug(HotplugCallback onChange) = 0;
    virtual void stopHotplug() = 0;
};

// What the library runs on: a transport, or the reason why there is none (which the library writes once
// to standard error; every library call then returns QVDFU_ERROR_NOT_AVAILABLE).
struct TransportChoice {
    std::unique_ptr<Transport> transport;
    std::string failure;
    // Optional: given the library, the decorator that the C functions call instead. It lives at least as
    // long as the library runs on this transport.
    std::function<DeviceApi&(DeviceApi& library)> front;
};

}  // namespace qv8dfu
