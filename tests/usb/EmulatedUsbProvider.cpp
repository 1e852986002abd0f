// SPDX-License-Identifier: MIT
// The library's request-level tests, run a second time: over the libusb transport, against the
// simulated loader on the emulated USB bus. The same tests as over the simulated bus, so that the
// request encoding is proven on a real USB stack.
#include <gtest/gtest.h>

#include <list>
#include <optional>

#include "DeviceRequests.h"
#include "EmulatedLoader.h"
#include "UsbTestbed.h"

namespace {

using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

class EmulatedUsbProvider final : public DeviceProvider {
  public:
    ~EmulatedUsbProvider() override { unplugAll(); }

    void provide(const std::vector<qv8dfu::sim::DeviceSpec>& devices) override {
        unplugAll();
        for (const qv8dfu::sim::DeviceSpec& spec : devices) {
            EmulatedLoader& loader = loaders_.emplace_back(spec, clock_);
            // Ascending addresses on one bus: the transport lists the devices in the order given.
            plugged_.push_back(testbed().plug(loader, 1, nextAddress()));
        }
        // A fresh device list, and no window to tell about changes.
        std::uint32_t count = 0;
        ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, 0, WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
        ASSERT_EQ(count, devices.size());
    }

    std::vector<std::uint8_t> memory(std::size_t device, std::uint16_t address, std::size_t length) override {
        auto& loader = *std::next(loaders_.begin(), static_cast<std::ptrdiff_t>(device));
        const auto lock = loader.lock();
        return loader.loader().memory(address, length);
    }

    platform::VirtualClock& clock() override { return clock_; }

    void plugSpare(const qv8dfu::sim::DeviceSpec& spec) override {
        spare_.emplace(spec, clock_);
        spareSlot_ = testbed().plug(*spare_, 1, nextAddress());
    }
    void unplugSpare() override {
        testbed().unplug(spareSlot_);
        spare_.reset();
    }

  private:
    // One testbed for the whole program: the library starts libusb once, at its first call, and libusb
    // keeps watching the testbed that was there then.
    static UsbTestbed& testbed() {
        static UsbTestbed bed;
        return bed;
    }
    // umockdev keeps a device node for the testbed's life, so every device gets an address of its own.
    static std::uint8_t nextAddress() {
        static std::uint8_t address = 1;
        if (address == 127) {
            throw std::runtime_error("the emulated bus has run out of device addresses");
        }
        return ++address;
    }

    void unplugAll() {
        for (UsbTestbed::Slot slot : plugged_) {
            testbed().unplug(slot);
        }
        plugged_.clear();
        loaders_.clear();
    }

    platform::VirtualClock clock_;
    std::list<EmulatedLoader> loaders_;
    std::vector<UsbTestbed::Slot> plugged_;
    std::optional<EmulatedLoader> spare_;
    UsbTestbed::Slot spareSlot_ = 0;
};

INSTANTIATE_TEST_SUITE_P(
    EmulatedUsb, DeviceRequests,
    testing::Values(ProviderFactory{"EmulatedUsb", [] { return std::make_unique<EmulatedUsbProvider>(); }}),
    [](const testing::TestParamInfo<ProviderFactory>& param) { return param.param.name; });

}  // namespace
