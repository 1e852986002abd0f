// SPDX-License-Identifier: MIT
// One listing of the loaders for every face, with one choice: whether a device whose descriptor cannot be
// read stops the listing (the window) or is left out (the command line).
#include <vector>

#include "device/Loaders.h"
#include "support/LogicFixture.h"

namespace {

using namespace support;

// Three devices in enumeration order: loaders at indexes 0 and 2, and a device of another kind at
// 1.
class LoadersTest : public LogicFixture {
  protected:
    LoadersTest() {
        bus.attach();
        bus.attach({.productId = 0x1234});  // a DFU device of another kind
        bus.attach();
        bus.clearLog();
    }

    // Runs the listing with the given rule, recording each listed index and checking its product
    // id; an empty result means the listing succeeded.
    std::optional<dfu::Result> list(device::FailedDescriptor rule) {
        return device::listLoaders(rule,
                                   [this](std::uint32_t index, const dfu::DeviceDescriptor& descriptor) {
                                       found.push_back(index);
                                       EXPECT_EQ(descriptor.idProduct, 0xDF11);
                                   });
    }

    std::vector<std::uint32_t> found;
};

TEST_F(LoadersTest, ListsTheLoadersAndPassesOverOtherDevices) {
    for (const auto rule :
         {device::FailedDescriptor::StopsTheListing, device::FailedDescriptor::LeavesTheDeviceOut}) {
        found.clear();
        // With no failure both rules list the same two loaders.
        EXPECT_FALSE(list(rule));
        EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 2}));
    }
}

TEST_F(LoadersTest, AFailedDescriptorStopsTheListingOrLeavesTheDeviceOut) {
    struct Case {
        device::FailedDescriptor rule;
        bool failure;
        std::vector<std::uint32_t> found;
    };
    for (const Case& c : {Case{device::FailedDescriptor::StopsTheListing, true, {}},
                          Case{device::FailedDescriptor::LeavesTheDeviceOut, false, {2}}}) {
        found.clear();
        // The first descriptor read, device 0's, fails: stopping returns that failure with nothing
        // listed, while leaving it out still lists device 2.
        bus.failCall(ApiFunction::GetDeviceDescriptor, 1, kInjectedCode);
        const std::optional<dfu::Result> failure = list(c.rule);
        EXPECT_EQ(failure.has_value(), c.failure);
        if (failure) {
            EXPECT_EQ(failure->code, kInjectedCode);
            EXPECT_EQ(failure->call, dfu::Call::GetDeviceDescriptor);
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(LoadersTest, AFailedCountIsTheListingsFailure) {
    // A failed device count is returned as the failure even under the rule that leaves devices
    // out, and nothing is listed.
    bus.failCall(ApiFunction::EnumGetNbDevices, 1, kInjectedCode);
    const std::optional<dfu::Result> failure = list(device::FailedDescriptor::LeavesTheDeviceOut);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->call, dfu::Call::EnumGetNbDevices);
    EXPECT_TRUE(found.empty());
}

}  // namespace
