// SPDX-License-Identifier: MIT
// Which USB device nodes that Windows lists are loaders without the WinUSB driver.
#include <gtest/gtest.h>

#include "DriverBinding.h"

namespace cli {
namespace {

// A row gives one device node; when the node is reported, the row also gives the hardware ID that
// should be reported with it.
struct BindingCase {
    const char* name;
    UsbDeviceNode node;
    bool unbound;            // reported as a loader that WinUSB does not drive
    const char* hardwareId;  // then the ID that a driver package names to bind it
};

// The rows expect the revision part to be cut from the first hardware ID, so
// USB\VID_7A0D&PID_DF11&REV_0100 becomes USB\VID_7A0D&PID_DF11. An MI_ part stays, lower case
// comes back upper case, and the service name is compared without regard to case.
const BindingCase kCases[] = {
    {"LoaderWithoutDriver",
     {"USB\\VID_7A0D&PID_DF11\\0042", {"USB\\VID_7A0D&PID_DF11&REV_0100", "USB\\VID_7A0D&PID_DF11"}, ""},
     true,
     "USB\\VID_7A0D&PID_DF11"},
    {"LoaderWithAnotherDriver",
     {"USB\\VID_0483&PID_DF11\\1", {"USB\\VID_0483&PID_DF11&REV_2200"}, "libusbK"},
     true,
     "USB\\VID_0483&PID_DF11"},
    {"LoaderWithWinUsb",
     {"USB\\VID_7A0D&PID_DF11\\0042", {"USB\\VID_7A0D&PID_DF11&REV_0100"}, "WinUSB"},
     false,
     ""},
    {"ServiceNameInAnyCase",
     {"USB\\VID_7A0D&PID_DF11\\0042", {"USB\\VID_7A0D&PID_DF11"}, "winusb"},
     false,
     ""},
    {"HardwareIdInLowerCase",
     {"USB\\VID_7A0D&PID_DF11\\0042", {"usb\\vid_7a0d&pid_df11&rev_0100"}, "HidUsb"},
     true,
     "USB\\VID_7A0D&PID_DF11"},
    // A composite device: its parent node is not judged, its DFU interface is.
    {"CompositeParent",
     {"USB\\VID_7A0D&PID_DF11\\0042", {"USB\\VID_7A0D&PID_DF11&REV_0100"}, "usbccgp"},
     false,
     ""},
    {"CompositeInterfaceWithoutDriver",
     {"USB\\VID_7A0D&PID_DF11&MI_01\\6&2C&0&0001", {"USB\\VID_7A0D&PID_DF11&REV_0100&MI_01"}, ""},
     true,
     "USB\\VID_7A0D&PID_DF11&MI_01"},
    {"OtherProduct", {"USB\\VID_7A0D&PID_DF12\\0042", {"USB\\VID_7A0D&PID_DF12&REV_0100"}, ""}, false, ""},
    // The product ID in the vendor's place is not the loader's.
    {"ProductIdAsVendor", {"USB\\VID_DF11&PID_0001\\0042", {"USB\\VID_DF11&PID_0001"}, ""}, false, ""},
    {"RootHub",
     {"USB\\ROOT_HUB30\\4&1", {"USB\\ROOT_HUB30&VID8086&PID9D2F", "USB\\ROOT_HUB30"}, "USBHUB3"},
     false,
     ""},
    {"ShortId", {"USB\\VID_7A0D", {"USB\\VID_7A0D", "USB\\"}, ""}, false, ""},
    {"NoHardwareIds", {"USB\\VID_7A0D&PID_DF11\\0042", {}, ""}, false, ""},
};

class DriverBinding : public ::testing::TestWithParam<BindingCase> {};

// A reported node must carry its instance ID and its service name unchanged, and an empty service
// means no driver.
TEST_P(DriverBinding, ReportsLoadersThatWinUsbDoesNotDrive) {
    const BindingCase& c = GetParam();
    std::vector<SystemFacts::UnboundBoard> unbound = loadersWithoutWinUsb({c.node});
    if (!c.unbound) {
        // The message is streamed only on failure, when unbound has an entry, so front() is
        // reached only then.
        EXPECT_TRUE(unbound.empty()) << unbound.front().device;
        return;
    }
    ASSERT_EQ(unbound.size(), 1u);
    EXPECT_EQ(unbound[0].device, c.node.instanceId);
    EXPECT_EQ(unbound[0].driver, c.node.service);
    EXPECT_EQ(unbound[0].hardwareId, c.hardwareId);
}

// Test names come from the rows, so each row name must be unique and valid as a gtest name.
INSTANTIATE_TEST_SUITE_P(Cli, DriverBinding, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Every node here has PID_DF11 with a different vendor. Only the WinUSB one is dropped, and the
// other two keep their input order and their driver names.
TEST(DriverBindingList, KeepsTheOrderOfTheNodesAndOnlyTheUnbound) {
    std::vector<UsbDeviceNode> nodes{
        {"USB\\VID_0001&PID_DF11\\A", {"USB\\VID_0001&PID_DF11"}, ""},
        {"USB\\VID_0002&PID_DF11\\B", {"USB\\VID_0002&PID_DF11"}, "WinUSB"},
        {"USB\\VID_0003&PID_DF11\\C", {"USB\\VID_0003&PID_DF11"}, "libusb0"},
    };
    std::vector<SystemFacts::UnboundBoard> unbound = loadersWithoutWinUsb(nodes);
    ASSERT_EQ(unbound.size(), 2u);
    EXPECT_EQ(unbound[0].device, "USB\\VID_0001&PID_DF11\\A");
    EXPECT_EQ(unbound[1].device, "USB\\VID_0003&PID_DF11\\C");
    EXPECT_EQ(unbound[1].driver, "libusb0");
}

}  // namespace
}  // namespace cli
