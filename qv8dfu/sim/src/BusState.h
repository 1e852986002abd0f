// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CallRecorder.h"
#include "platform/Clock.h"
#include "qv8dfu/Transport.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "qv8dfu/sim/SimulatedLoader.h"

namespace qv8dfu::sim {

// What an injected fault makes of a library call instead of running it: this result, and for
// QVDFU_Getstatus a status to report.
struct Interception {
    std::uint32_t result = QVDFU_SUCCESS;
    std::optional<DfuStatus> status;
};

// The simulated bus: the attached simulated loaders, the clock and latency, the injected faults and the
// call log. One per process. All of it is guarded by one lock; hot-plug callbacks and sleeps run outside
// it.
class BusState final {
  public:
    static BusState& instance();

    // Detaches every device (without notifications), clears the log and the faults, turns the log on, and
    // goes back to the steady clock and no latency.
    void reset();
    // A transport over this bus for the library, with the call recorder in front of the library.
    TransportChoice makeTransport();

    DeviceId attach(const DeviceSpec& spec);
    void detach(DeviceId device);
    std::vector<DeviceId> attached() const;
    void setClock(platform::Clock& clock);
    void setLatency(std::chrono::microseconds latency);

    // Runs fn on the device's loader under the lock; throws std::invalid_argument
    // when the device is not attached.
    template <typename Fn>
    auto withLoader(DeviceId device, Fn fn) const {
        std::lock_guard lock(mutex_);
        return fn(loaderOf(device));
    }
    template <typename Fn>
    auto withLoader(DeviceId device, Fn fn) {
        std::lock_guard lock(mutex_);
        return fn(loaderOf(device));
    }

    void failCall(ApiFunction function, unsigned n, std::uint32_t code);
    void reportStatus(unsigned n, const DfuStatus& status);
    void stallRequest(DeviceId device, unsigned n);
    void vanishAfter(DeviceId device, unsigned n);
    std::vector<CallRecord> callLog() const;
    void clearLog();
    void setCallLogEnabled(bool enabled);

    // The call recorder's view. intercept() is asked at the start of every call: nothing to run the
    // call, or what to return instead; record() is told at its end, when recording() wants it.
    std::optional<Interception> intercept(ApiFunction function);
    bool recording() const;
    void record(CallRecord record);

    // The transport's view.
    TransportError enumerate(std::vector<DeviceKey>& devices) const;
    TransportError deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) const;
    TransportError configurationDescriptor(DeviceKey device, std::vector<std::uint8_t>& descriptor) const;
    TransportError stringDescriptor(DeviceKey device, std::uint8_t index,
                                    std::vector<std::uint8_t>& descriptor) const;
    // "0-PORT": bus 0, and the port that the device took when it was attached.
    TransportError portPath(DeviceKey device, std::string& path) const;
    bool isAttached(DeviceKey device) const;
    // One control request to the device, with its latency and the device's injected faults.
    TransferResult transfer(DeviceKey device, const SetupPacket& setup, std::span<std::uint8_t> data);
    void setHotplugCallback(HotplugCallback onChange);

  private:
    struct Device {
        DeviceId id;
        unsigned port;  // the lowest port free at attach time, from 1
        SimulatedLoader loader;
        unsigned stallCountdown = 0;              // stalls the request that brings it to 0
        std::optional<unsigned> vanishCountdown;  // unplugged when it reaches 0
        // When the device's previous request was answered: each device has its own port, so devices
        // answer in parallel.
        platform::Clock::Duration lastDeadline{};
    };
    // An injected fault of a whole call: fires on the call that brings countdown to 0.
    struct CallFault {
        ApiFunction function;
        unsigned countdown;
        Interception interception;
    };

    BusState() = default;
    SimulatedLoader& loaderOf(DeviceId device) const;
    Device& deviceOf(DeviceId device) const;
    Device* find(DeviceKey device) const;
    // Removes the device; returns the hot-plug callback to call once the lock is released.
    HotplugCallback detachLocked(DeviceId device);
    unsigned lowestFreePortLocked() const;
    // The time by which a request that starts now must be answered.
    platform::Clock::Duration scheduleRequest(Device& device, platform::Clock::Duration now);
    static void notify(const HotplugCallback& onChange, HotplugEvent event);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Device>> devices_;  // in attach order: the device index
    DeviceId nextId_ = 1;                           // never reused in a process
    platform::Clock* clock_ = &platform::steadyClock();
    platform::Clock::Duration latency_{};
    std::vector<CallFault> callFaults_;
    std::vector<CallRecord> log_;
    bool logging_ = true;
    HotplugCallback onChange_;
    std::unique_ptr<CallRecorder> recorder_;  // made once, for the process's one library
};

}  // namespace qv8dfu::sim
