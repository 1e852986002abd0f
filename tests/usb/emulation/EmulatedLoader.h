// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "EmulatedFunction.h"
#include "platform/Clock.h"
#include "qv8dfu/sim/SimulatedLoader.h"

namespace vondrel::usbemu {

// The simulated loader on the emulated USB bus: the same device model that the library's simulated
// transport talks to, here answering the control transfers that reach it through libusb and usbdevfs.
// Adds the faults that only a real bus has: a request that is never answered, and a device that drops
// off the bus in the middle of a request.
class EmulatedLoader final : public EmulatedFunction {
  public:
    explicit EmulatedLoader(const qv8dfu::sim::DeviceSpec& spec = {},
                            platform::Clock& clock = platform::steadyClock());

    std::vector<std::uint8_t> descriptors() const override;
    ControlReply control(const SetupPacket& setup, std::span<const std::uint8_t> dataOut) override;

    // Every control request takes at least this long (real time), as on a slow bus.
    void setLatency(std::chrono::milliseconds latency) { latency_ = latency; }

    // n counts DFU class requests from the moment of the call, from 1.
    void stallRequest(unsigned n);
    void ignoreRequest(unsigned n);
    void vanishAtRequest(unsigned n);

    // The loader itself, for its memory and state; lock() while the device may be in use.
    qv8dfu::sim::SimulatedLoader& loader() { return loader_; }
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  private:
    struct Fault {
        unsigned countdown = 0;
        ControlReply::Outcome outcome = ControlReply::Outcome::Complete;
    };

    mutable std::mutex mutex_;
    qv8dfu::sim::SimulatedLoader loader_;
    platform::Clock& clock_;
    std::vector<Fault> faults_;
    std::atomic<std::chrono::milliseconds> latency_{std::chrono::milliseconds(0)};
};

}  // namespace vondrel::usbemu
