// SPDX-License-Identifier: MIT
// The request-level tests over the simulated bus.
#include <gtest/gtest.h>

#include "DeviceRequests.h"

namespace {

using qv8dfu::sim::DeviceId;
using qv8dfu::sim::DeviceSpec;
using qv8dfu::sim::SimulatedBus;

// Adapts the simulated bus to DeviceProvider so the DeviceRequests suite runs against it.
// provide() takes the bus that SimulatedBus::activate() returns, sets it to the provider's own
// virtual clock, and attaches each spec in order, so position i in ids_ holds the bus ID of spec
// i. memory() and the spare calls use bus_, so provide() must run before them. The destructor puts
// the bus back on the steady clock.
class SimulatedBusProvider final : public DeviceProvider {
  public:
    ~SimulatedBusProvider() override {
        // The bus outlives this provider; it must not keep running on the provider's clock.
        if (bus_ != nullptr) {
            bus_->setClock(platform::steadyClock());
        }
    }

    void provide(const std::vector<DeviceSpec>& devices) override {
        bus_ = &SimulatedBus::activate();
        bus_->setClock(clock_);
        // Clearing ids_ makes a second provide() index only the specs it was given.
        ids_.clear();
        for (const DeviceSpec& spec : devices) {
            ids_.push_back(bus_->attach(spec));
        }
    }

    std::vector<std::uint8_t> memory(std::size_t device, std::uint16_t address, std::size_t length) override {
        // ids_.at throws std::out_of_range for a position past the specs given to provide().
        return bus_->memory(ids_.at(device), address, length);
    }

    platform::VirtualClock& clock() override { return clock_; }

    void plugSpare(const DeviceSpec& spec) override { spare_ = bus_->attach(spec); }
    void unplugSpare() override { bus_->detach(spare_); }

  private:
    SimulatedBus* bus_ = nullptr;
    std::vector<DeviceId> ids_;
    DeviceId spare_ = 0;
    platform::VirtualClock clock_;
};

INSTANTIATE_TEST_SUITE_P(
    SimulatedBus, DeviceRequests,
    testing::Values(ProviderFactory{"SimulatedBus", [] { return std::make_unique<SimulatedBusProvider>(); }}),
    [](const testing::TestParamInfo<ProviderFactory>& param) { return param.param.name; });

}  // namespace
