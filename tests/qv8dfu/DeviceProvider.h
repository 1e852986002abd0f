// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "qv8dfu/sim/SimulatedBus.h"

// How the device under test reaches the library. The request-level tests run once per provider: over the
// simulated bus, and over the libusb transport with an emulated USB device that the same simulated loader
// answers. A provider runs its devices on a virtual clock, so that tests can let busy times pass.
class DeviceProvider {
  public:
    virtual ~DeviceProvider() = default;

    // Makes the library see exactly these devices, in this order, with a fresh device list and no handle.
    virtual void provide(const std::vector<qv8dfu::sim::DeviceSpec>& devices) = 0;
    // The memory of the device with this index, as the device holds it.
    virtual std::vector<std::uint8_t> memory(std::size_t device, std::uint16_t address,
                                             std::size_t length) = 0;
    // The clock on which the devices' busy times run.
    virtual platform::VirtualClock& clock() = 0;
    // Plugs in one more device after the provided ones, as a user would while the tests run, and
    // unplugs it again. One spare at a time.
    virtual void plugSpare(const qv8dfu::sim::DeviceSpec& spec) = 0;
    virtual void unplugSpare() = 0;
};

struct ProviderFactory {
    std::string name;
    std::function<std::unique_ptr<DeviceProvider>()> make;

    friend std::ostream& operator<<(std::ostream& out, const ProviderFactory& factory) {
        return out << factory.name;
    }
};
