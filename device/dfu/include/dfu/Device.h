// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "dfu/Calls.h"
#include "qv8dfu/UsbDfu.h"
#include "uQV8DFU.h"

namespace dfu {

// The USB standard device descriptor, as the device sent it.
using DeviceDescriptorBytes = std::array<std::uint8_t, qv8dfu::usb::kDeviceDescriptorLength>;

// The fields of the standard device descriptor that name a device.
struct DeviceDescriptor {
    std::uint16_t idVendor = 0;
    std::uint16_t idProduct = 0;
    std::uint8_t iProduct = 0;
    std::uint8_t iSerialNumber = 0;
};
DeviceDescriptor decode(const DeviceDescriptorBytes& bytes);

// A device as the device lists show it: its product string and its vendor ID, "Demo Board (VID=7A0Dh)".
std::string productWithVendorId(const std::string& product, std::uint16_t idVendor);

// The calls that need no open device. Each may run on any thread (see uQV8DFU.h).
Result enumGetNbDevices(std::uint32_t& count, std::uintptr_t window, std::uint32_t message);
Result handleDeviceChange(std::uint32_t wParam, std::uint32_t lParam);
Result getDeviceDescriptor(std::uint32_t index, DeviceDescriptorBytes& descriptor);
// Fills text with the zero-terminated string, cut to fit.
Result getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, std::span<char> text);
// Fills path with where the device is plugged in ("1-4.2"), zero-terminated, cut to fit.
Result getPortPath(std::uint32_t index, std::span<char> path);

// Told of every request that a Device makes, for statistics: the result, how long the call took, and for
// a successful status read the status. Called on the thread that made the request.
class RequestObserver {
  public:
    virtual void requestDone(const Result& result, std::chrono::nanoseconds roundTrip,
                             const DfuStatus* status) = 0;

  protected:
    ~RequestObserver() = default;
};

// One device opened through the library, owned by this object: the object that opened it is the only
// one that sends it requests, and closes it when it goes if no close has succeeded before (through
// close(), as every other close, though its result has nowhere to go then).
// Objects are independent of each other, so several may be open at once, each on its own thread.
class Device {
  public:
    Device() = default;
    ~Device();
    Device(Device&& other) noexcept;
    Device& operator=(Device&& other) noexcept;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Opens the device with this enumeration index. The library writes the new handle, or 0 on
    // failure, over the one this object holds (a device still open is not closed first).
    Result open(std::uint32_t index);
    // Closes the device. The handle goes back to 0 when the close succeeds; after a failure it stays,
    // as the library leaves it, and a later close tries again.
    Result close();

    bool isOpen() const { return handle_ != 0; }
    // The library's handle, 0 when no device is open.
    std::uint32_t handle() const { return handle_; }
    // Forgets the handle without a call, so that nothing (the destructor's close included) is sent to the
    // device again: for the last close, whose failure ends the handle all the same.
    void release() { handle_ = 0; }

    // The DFU class requests on the open device; block numbers go to wValue. A request without an open
    // device gives the library's QVDFU_ERROR_NOT_OPEN.
    Result upload(std::span<std::uint8_t> buffer, std::uint16_t blockNumber);
    Result dnload(std::span<const std::uint8_t> data, std::uint16_t blockNumber);
    Result getStatus(DfuStatus& status);
    Result clrStatus();
    Result abort();
    // Whether the library has seen this device leave the bus (QVDFU_ERROR_DEVICE_GONE); asks the device
    // nothing, so it may run between the steps of a long wait.
    Result checkAttached();
    // False once checkAttached() says that the device has left the bus.
    bool stillAttached();

    // From now on tells observer of every call this object makes (open and close included); null stops.
    // The observer must outlive the calls; it moves with the device.
    void observe(RequestObserver* observer) { observer_ = observer; }

  private:
    // Makes one library call and tells the observer, if any.
    template <typename LibraryCall>
    Result timed(Call call, LibraryCall libraryCall, const DfuStatus* status = nullptr);

    std::uint32_t handle_ = 0;
    RequestObserver* observer_ = nullptr;
};

}  // namespace dfu
