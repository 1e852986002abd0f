// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "device/Failure.h"
#include "dfu/Device.h"

namespace device {

// The one open device: opening it by device index, closing it, bringing it to dfuIDLE, and reading and
// checking its status. Every failure is told to the session's events and closes the device; no request
// is made while DeviceHandle is 0.
class DeviceSession {
  public:
    DeviceSession(SessionEvents& events, dfu::Device& device) : events_(events), device_(device) {}

    // Opens the device with this enumeration index. On failure tells it, calls CloseDevice and returns
    // false.
    bool open(std::uint32_t deviceIndex);
    bool isOpen() const { return device_.isOpen(); }
    // False once the open device has left the bus (nothing is sent to it).
    bool stillAttached() { return device_.stillAttached(); }

    // Closes the open device, if any. DeviceHandle goes back to 0 when the close succeeds; a failed
    // close is told and leaves DeviceHandle as it is, so that the next CloseDevice tries again.
    void CloseDevice();
    // At the end (the window's, a board's job): closes a device that is still open, once, without a
    // word; whatever the close answers, nothing is sent to the device afterwards.
    void closeSilently();
    // True when the last call on the device was a close (failed or not): nothing has been sent since.
    bool closeWasLastCall() const { return closeWasLastCall_; }

    // Brings the open device to dfuIDLE with status OK, with at most one clear or abort request.
    // False when no device is open, when a request failed (told, device closed), or, silently and
    // with the device still open, when the device is still not idle afterwards.
    bool EnterIdleState();

    // One status read. On failure tells it, closes the device and returns nothing.
    std::optional<DfuStatus> readStatus();
    // A status read followed by the check's comparison. On a mismatch tells it, closes the device and
    // returns nothing; otherwise returns the status that was read.
    std::optional<DfuStatus> check(StatusCheck check);

    // The requests on the open device. Each returns true when it succeeded; a failure is told and
    // closes the device.
    bool upload(std::span<std::uint8_t> buffer, std::uint16_t blockNumber);
    bool dnload(std::span<const std::uint8_t> data, std::uint16_t blockNumber);
    bool abort();

    // A failure found by a step above the requests (a device fault): told, and the device closed.
    void fail(const Failure& failure);

    // The first failure since forgetFailure(), the cause that a job's outcome carries.
    const std::optional<Failure>& firstFailure() const { return firstFailure_; }
    // A job begins: no failure yet.
    void forgetFailure() { firstFailure_.reset(); }

  private:
    bool clrStatus();
    // Whether the request succeeded; a failure is told and closes the device.
    bool succeeded(const dfu::Result& result);

    SessionEvents& events_;
    dfu::Device& device_;
    bool closeWasLastCall_ = false;
    std::optional<Failure> firstFailure_;
};

// True when the status reports dfuIDLE with bStatus 0.
bool isIdleAndOk(const DfuStatus& status);

// Calls CloseDevice when the scope ends, on every path out of an operation, a file error included,
// unless the operation's last call was a close: a failure closes the device once, and a close that
// failed must stay the last word rather than be followed by a second close of a handle that the
// library has already ended.
class CloseDeviceOnExit {
  public:
    explicit CloseDeviceOnExit(DeviceSession& session) : session_(session) {}
    ~CloseDeviceOnExit() {
        if (!session_.closeWasLastCall()) {
            session_.CloseDevice();
        }
    }
    CloseDeviceOnExit(const CloseDeviceOnExit&) = delete;
    CloseDeviceOnExit& operator=(const CloseDeviceOnExit&) = delete;

  private:
    DeviceSession& session_;
};

}  // namespace device
