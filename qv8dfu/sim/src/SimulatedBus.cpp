// SPDX-License-Identifier: MIT
#include "qv8dfu/sim/SimulatedBus.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "BusState.h"
#include "qv8dfu/sim/SimulatedTransport.h"

namespace qv8dfu::sim {
namespace {

// The fault lists and countdowns below step a count down before testing it for zero, so a count of
// 0 would wrap around instead of firing; rejecting it here, before any lock is taken, keeps every
// stored countdown at 1 or more.
void requireCount(unsigned n) {
    if (n == 0) {
        throw std::invalid_argument("calls and requests are counted from 1; a count of 0 names none");
    }
}

}  // namespace

// BusState

BusState& BusState::instance() {
    // Never destroyed: the library's transport may still refer to it while the process ends.
    static BusState& bus = *new BusState();
    return bus;
}

// Removes every device without a hotplug notification and restores the steady clock, zero latency,
// no faults and an empty log with logging on. It does not touch nextId_, onChange_ or recorder_,
// so device ids keep rising across resets and a hotplug callback set earlier stays in place.
void BusState::reset() {
    std::lock_guard lock(mutex_);
    devices_.clear();
    clock_ = &platform::steadyClock();
    latency_ = {};
    callFaults_.clear();
    log_.clear();
    logging_ = true;
}

// The loader is built before the lock is taken, and its constructor throws on a bad spec, so a
// rejected spec changes nothing and uses no id. The callback is copied under the lock but called
// after the lock is released, so it may call back into the bus. Only a device with a DFU interface
// raises an Arrived event.
DeviceId BusState::attach(const DeviceSpec& spec) {
    auto device = std::make_unique<Device>(Device{0, 0, SimulatedLoader(spec), 0, std::nullopt, {}});
    HotplugCallback onChange;
    DeviceId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = device->id = nextId_++;
        device->port = lowestFreePortLocked();
        if (spec.dfuInterface) {
            onChange = onChange_;
        }
        devices_.push_back(std::move(device));
    }
    notify(onChange, HotplugEvent::Arrived);
    return id;
}

// deviceOf throws invalid_argument for an id that is not attached, before anything is changed.
void BusState::detach(DeviceId device) {
    HotplugCallback onChange;
    {
        std::lock_guard lock(mutex_);
        deviceOf(device);
        onChange = detachLocked(device);
    }
    notify(onChange, HotplugEvent::Left);
}

// The caller must hold mutex_. The DFU flag is read before the erase because erasing the
// unique_ptr destroys the Device. The returned callback is empty for a device without a DFU
// interface, and the caller must call it only after unlocking.
HotplugCallback BusState::detachLocked(DeviceId device) {
    bool watched = deviceOf(device).loader.spec().dfuInterface;
    std::erase_if(devices_,
                  [device](const std::unique_ptr<Device>& attached) { return attached->id == device; });
    return watched ? onChange_ : nullptr;
}

// Scans upwards from 1 until no device holds the port. For example, with devices on ports 1 and 3
// the next device gets 2, and once that one is attached the next gets 4.
unsigned BusState::lowestFreePortLocked() const {
    // A device plugged out and in again takes the port it left, as a board on the same hub port would.
    unsigned port = 1;
    while (std::any_of(devices_.begin(), devices_.end(),
                       [port](const std::unique_ptr<Device>& attached) { return attached->port == port; })) {
        ++port;
    }
    return port;
}

// An empty callback, meaning no watcher or a device without a DFU interface, is ignored.
void BusState::notify(const HotplugCallback& onChange, HotplugEvent event) {
    if (onChange) {
        onChange(event);
    }
}

std::vector<DeviceId> BusState::attached() const {
    std::lock_guard lock(mutex_);
    std::vector<DeviceId> ids;
    for (const auto& device : devices_) {
        ids.push_back(device->id);
    }
    return ids;
}

// Deadlines taken on the old clock mean nothing on the new one, so each device's next request is
// scheduled from the new clock's current time.
void BusState::setClock(platform::Clock& clock) {
    std::lock_guard lock(mutex_);
    clock_ = &clock;
    for (const auto& device : devices_) {
        device->lastDeadline = {};
    }
}

void BusState::setLatency(std::chrono::microseconds latency) {
    std::lock_guard lock(mutex_);
    latency_ = latency;
}

// Takes no lock of its own and returns nullptr for an id that is not attached; deviceOf turns that
// case into an exception.
BusState::Device* BusState::find(DeviceKey device) const {
    auto found =
        std::find_if(devices_.begin(), devices_.end(),
                     [device](const std::unique_ptr<Device>& attached) { return attached->id == device; });
    return found == devices_.end() ? nullptr : found->get();
}

BusState::Device& BusState::deviceOf(DeviceId device) const {
    Device* found = find(device);
    if (found == nullptr) {
        throw std::invalid_argument("no simulated device " + std::to_string(device) + " is attached");
    }
    return *found;
}

SimulatedLoader& BusState::loaderOf(DeviceId device) const {
    return deviceOf(device).loader;
}

// Arms the n-th call of function from now on to fail with code and no status override.
void BusState::failCall(ApiFunction function, unsigned n, std::uint32_t code) {
    requireCount(n);
    std::lock_guard lock(mutex_);
    callFaults_.push_back({function, n, {code, std::nullopt}});
}

// Arms the n-th Getstatus call from now on to succeed and report status in place of the device's
// own.
void BusState::reportStatus(unsigned n, const DfuStatus& status) {
    requireCount(n);
    std::lock_guard lock(mutex_);
    callFaults_.push_back({ApiFunction::Getstatus, n, {QVDFU_SUCCESS, status}});
}

// The device has a single stall countdown, so a second call replaces a stall that has not fired
// yet.
void BusState::stallRequest(DeviceId device, unsigned n) {
    requireCount(n);
    std::lock_guard lock(mutex_);
    deviceOf(device).stallCountdown = n;
}

// When n is 1 or more, the device disappears after its n-th transfer, counted in transfer(). When
// n is 0, it is detached at once, with the same Left notification as detach().
void BusState::vanishAfter(DeviceId device, unsigned n) {
    HotplugCallback onChange;
    {
        std::lock_guard lock(mutex_);
        Device& found = deviceOf(device);
        if (n > 0) {
            found.vanishCountdown = n;
            return;
        }
        onChange = detachLocked(device);
    }
    notify(onChange, HotplugEvent::Left);
}

std::vector<CallRecord> BusState::callLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void BusState::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void BusState::setCallLogEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    logging_ = enabled;
}

// Every fault for this function counts down on each call, even after another fault has fired. If
// two faults reach zero on the same call, only the first in arming order is returned and the other
// is dropped unused. For example, failCall(F, 1, c) followed by reportStatus on F with count 1
// yields c on the next call of F, and the second fault is gone.
std::optional<Interception> BusState::intercept(ApiFunction function) {
    std::lock_guard lock(mutex_);
    std::optional<Interception> fired;
    for (CallFault& fault : callFaults_) {
        if (fault.function == function && --fault.countdown == 0 && !fired) {
            fired = fault.interception;
        }
    }
    std::erase_if(callFaults_, [](const CallFault& fault) { return fault.countdown == 0; });
    return fired;
}

bool BusState::recording() const {
    std::lock_guard lock(mutex_);
    return logging_;
}

// While logging is off, records are discarded rather than kept for later.
void BusState::record(CallRecord record) {
    std::lock_guard lock(mutex_);
    if (logging_) {
        log_.push_back(std::move(record));
    }
}

// Lists devices in the order they were attached and never reports an error.
TransportError BusState::enumerate(std::vector<DeviceKey>& devices) const {
    std::lock_guard lock(mutex_);
    devices.clear();
    for (const auto& device : devices_) {
        devices.push_back(device->id);
    }
    return TransportError::None;
}

// Copies the loader's 18-byte device descriptor whole.
TransportError BusState::deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) const {
    std::lock_guard lock(mutex_);
    Device* found = find(device);
    if (found == nullptr) {
        return TransportError::NoDevice;
    }
    std::span<const std::uint8_t> bytes = found->loader.deviceDescriptor();
    std::copy(bytes.begin(), bytes.end(), descriptor.begin());
    return TransportError::None;
}

TransportError BusState::configurationDescriptor(DeviceKey device,
                                                 std::vector<std::uint8_t>& descriptor) const {
    std::lock_guard lock(mutex_);
    Device* found = find(device);
    if (found == nullptr) {
        return TransportError::NoDevice;
    }
    std::span<const std::uint8_t> bytes = found->loader.configurationDescriptor();
    descriptor.assign(bytes.begin(), bytes.end());
    return TransportError::None;
}

// An index the loader does not know is answered as a stall, as a device refusing GET_DESCRIPTOR
// would.
TransportError BusState::stringDescriptor(DeviceKey device, std::uint8_t index,
                                          std::vector<std::uint8_t>& descriptor) const {
    std::lock_guard lock(mutex_);
    Device* found = find(device);
    if (found == nullptr) {
        return TransportError::NoDevice;
    }
    std::optional<std::vector<std::uint8_t>> bytes = found->loader.stringDescriptor(index);
    if (!bytes) {
        return TransportError::Stall;
    }
    descriptor = std::move(*bytes);
    return TransportError::None;
}

// The path is bus 0 followed by the hub port; for example, a device on port 2 gives "0-2".
TransportError BusState::portPath(DeviceKey device, std::string& path) const {
    std::lock_guard lock(mutex_);
    Device* found = find(device);
    if (found == nullptr) {
        return TransportError::NoDevice;
    }
    path = "0-" + std::to_string(found->port);
    return TransportError::None;
}

bool BusState::isAttached(DeviceKey device) const {
    std::lock_guard lock(mutex_);
    return find(device) != nullptr;
}

void BusState::setHotplugCallback(HotplugCallback onChange) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

// The caller holds mutex_. With a 1 ms latency and a last deadline of 5.0 ms, a request at 5.4 ms
// is prompt and gets 6.0 ms, while one at 7.0 ms gets 8.0 ms. A request sent before the last
// deadline has passed also counts as prompt, so back-to-back requests queue one latency apart.
platform::Clock::Duration BusState::scheduleRequest(Device& device, platform::Clock::Duration now) {
    // A request that follows the previous one promptly is scheduled from that one's deadline, so that the
    // time the caller overslept is not added again; after a pause it starts from now.
    bool prompt = now - device.lastDeadline < latency_;
    device.lastDeadline = (prompt ? device.lastDeadline : now) + latency_;
    return device.lastDeadline;
}

// The whole answer is worked out under the lock. The clock wait and the Left notification happen
// after the lock is released, using the clock captured here, so other threads can use the bus
// while simulated time passes.
TransferResult BusState::transfer(DeviceKey device, const SetupPacket& setup, std::span<std::uint8_t> data) {
    TransferResult result;
    HotplugCallback vanished;
    platform::Clock* clock = nullptr;
    std::optional<platform::Clock::Duration> deadline;
    {
        std::lock_guard lock(mutex_);
        Device* found = find(device);
        if (found == nullptr) {
            return {TransportError::NoDevice, 0};
        }
        clock = clock_;
        platform::Clock::Duration now = clock->now();
        if (latency_ > platform::Clock::Duration::zero()) {
            deadline = scheduleRequest(*found, now);
        }
        // An armed stall replaces the request: the loader never sees it and is put into its
        // stalled-packet error state.
        if (found->stallCountdown > 0 && --found->stallCountdown == 0) {
            found->loader.stall();
            result.error = TransportError::Stall;
        } else {
            SimulatedLoader::Answer answer = found->loader.controlRequest(setup, data, now);
            result = {answer.stalled ? TransportError::Stall : TransportError::None, answer.length};
            // The answer is held back until the later of the latency deadline and the moment the
            // loader is ready, such as the end of an erase.
            if (answer.readyAt > now) {
                deadline = std::max(deadline.value_or(now), answer.readyAt);
            }
        }
        // Counts every transfer, stalled ones too. The device leaves only after its answer is
        // computed, so the caller still gets the result of that last request.
        if (found->vanishCountdown && --*found->vanishCountdown == 0) {
            vanished = detachLocked(found->id);
        }
    }
    if (deadline) {
        // The time that the device takes to answer, not a wait of the caller's own.
        clock->passUntil(*deadline);
    }
    notify(vanished, HotplugEvent::Left);
    return result;
}

// SimulatedBus: the control interface, each call forwarded to the bus.

SimulatedBus::SimulatedBus() : state_(BusState::instance()) {}

namespace {
// Stays null until setTransportInstaller is called; activate refuses to run without it.
TransportInstaller libraryInstaller = nullptr;
}  // namespace

void setTransportInstaller(TransportInstaller install) {
    libraryInstaller = install;
}

// There is one bus object for the process, and it is never destroyed. Each activation resets the
// shared state, silently dropping all devices, before installing a fresh transport, so the library
// starts from an empty bus.
SimulatedBus& SimulatedBus::activate() {
    if (libraryInstaller == nullptr) {
        throw std::logic_error("SimulatedBus::activate: libqv8dfu is not loaded in this process");
    }
    static SimulatedBus& bus = *new SimulatedBus();
    bus.state_.reset();
    libraryInstaller(bus.state_.makeTransport());
    return bus;
}

DeviceId SimulatedBus::attach(const DeviceSpec& spec) {
    return state_.attach(spec);
}

void SimulatedBus::detach(DeviceId device) {
    state_.detach(device);
}

std::vector<DeviceId> SimulatedBus::attached() const {
    return state_.attached();
}

void SimulatedBus::setClock(platform::Clock& clock) {
    state_.setClock(clock);
}

void SimulatedBus::setLatency(std::chrono::microseconds latency) {
    state_.setLatency(latency);
}

// Goes straight to the loader's memory, not through a control request, so it neither changes the
// DFU state nor waits for latency.
std::vector<std::uint8_t> SimulatedBus::memory(DeviceId device, std::uint16_t address,
                                               std::size_t length) const {
    return state_.withLoader(device,
                             [&](const SimulatedLoader& loader) { return loader.memory(address, length); });
}

void SimulatedBus::poke(DeviceId device, std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    state_.withLoader(device, [&](SimulatedLoader& loader) { loader.poke(address, bytes); });
}

DfuStatus SimulatedBus::status(DeviceId device) const {
    return state_.withLoader(device, [](const SimulatedLoader& loader) { return loader.status(); });
}

void SimulatedBus::setState(DeviceId device, std::uint8_t bState, std::uint8_t bStatus) {
    state_.withLoader(device, [&](SimulatedLoader& loader) { loader.setState(bState, bStatus); });
}

unsigned SimulatedBus::eraseCount(DeviceId device) const {
    return state_.withLoader(device, [](const SimulatedLoader& loader) { return loader.eraseCount(); });
}

void SimulatedBus::failCall(ApiFunction function, unsigned n, std::uint32_t code) {
    state_.failCall(function, n, code);
}

void SimulatedBus::reportStatus(unsigned n, const DfuStatus& status) {
    state_.reportStatus(n, status);
}

void SimulatedBus::stallRequest(DeviceId device, unsigned n) {
    state_.stallRequest(device, n);
}

void SimulatedBus::vanishAfter(DeviceId device, unsigned n) {
    state_.vanishAfter(device, n);
}

void SimulatedBus::corruptProgrammedByte(DeviceId device, std::uint16_t address) {
    state_.withLoader(device, [&](SimulatedLoader& loader) { loader.corruptProgrammedByte(address); });
}

std::vector<CallRecord> SimulatedBus::callLog() const {
    return state_.callLog();
}

void SimulatedBus::clearLog() {
    state_.clearLog();
}

void SimulatedBus::setCallLogEnabled(bool enabled) {
    state_.setCallLogEnabled(enabled);
}

}  // namespace qv8dfu::sim
