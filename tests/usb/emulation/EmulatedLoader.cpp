// SPDX-License-Identifier: MIT
#include "EmulatedLoader.h"

#include <algorithm>
#include <thread>

namespace vondrel::usbemu {

EmulatedLoader::EmulatedLoader(const qv8dfu::sim::DeviceSpec& spec, platform::Clock& clock)
    : loader_(spec), clock_(clock) {}

// The lock is taken because loader_ is shared with the answering thread and with tests holding
// lock().
std::vector<std::uint8_t> EmulatedLoader::descriptors() const {
    std::lock_guard guard(mutex_);
    std::vector<std::uint8_t> bytes(loader_.deviceDescriptor().begin(), loader_.deviceDescriptor().end());
    bytes.insert(bytes.end(), loader_.configurationDescriptor().begin(),
                 loader_.configurationDescriptor().end());
    return bytes;
}

// Each class request counts down every pending fault, so n = 1 hits the very next class request.
void EmulatedLoader::stallRequest(unsigned n) {
    std::lock_guard guard(mutex_);
    faults_.push_back({n, ControlReply::Outcome::Stall});
}

void EmulatedLoader::ignoreRequest(unsigned n) {
    std::lock_guard guard(mutex_);
    faults_.push_back({n, ControlReply::Outcome::NoAnswer});
}

void EmulatedLoader::vanishAtRequest(unsigned n) {
    std::lock_guard guard(mutex_);
    faults_.push_back({n, ControlReply::Outcome::Gone});
}

ControlReply EmulatedLoader::control(const SetupPacket& setup, std::span<const std::uint8_t> dataOut) {
    // Outside the lock: the bus is slow, not the loader.
    if (const std::chrono::milliseconds latency = latency_; latency.count() > 0) {
        // latency_ is atomic, so setLatency() from the test's thread needs no lock.
        std::this_thread::sleep_for(latency);
    }
    std::lock_guard guard(mutex_);
    // Standard requests such as GET_DESCRIPTOR never count down a fault.
    const bool classRequest = ((setup.bmRequestType >> 5) & 0x03u) == 1;
    if (classRequest) {
        std::optional<ControlReply::Outcome> fault;
        for (Fault& pending : faults_) {
            if (--pending.countdown == 0) {
                // When several faults reach zero on one request, the one registered last wins:
                // stallRequest(2) then vanishAtRequest(2) gives Gone.
                fault = pending.outcome;
            }
        }
        std::erase_if(faults_, [](const Fault& pending) { return pending.countdown == 0; });
        if (fault == ControlReply::Outcome::Stall) {
            // NoAnswer and Gone leave the loader's state as it was.
            loader_.stall();  // a stalled request leaves the loader in dfuERROR, as the device itself would
        }
        if (fault.has_value()) {
            // A faulted request never reaches loader_.
            return {*fault, {}};
        }
    }
    // The buffer is always wLength bytes; for OUT transfers the data stage is copied in first.
    std::vector<std::uint8_t> data(setup.wLength);
    if (!setup.deviceToHost()) {
        std::copy(dataOut.begin(), dataOut.end(), data.begin());
    }
    // The loader reads and writes data in place and reports in answer.length how many bytes count.
    const auto answer = loader_.controlRequest(setup, data, clock_.now());
    if (answer.stalled) {
        return ControlReply::stall();
    }
    // The reply is never longer than wLength, whatever length the loader reports.
    data.resize(std::min(answer.length, data.size()));
    return ControlReply::complete(std::move(data));
}

}  // namespace vondrel::usbemu
