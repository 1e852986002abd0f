// SPDX-License-Identifier: MIT
// The device list: what a refresh shows, and how device changes rebuild it.
#include "support/LogicFixture.h"

namespace {

using namespace support;
using qv8dfu::sim::DeviceSpec;

// The tests reach bus, window, logic and the call log through LogicFixture; this class adds
// nothing of its own.
class DeviceDiscoveryTest : public LogicFixture {};

// With nothing attached, FormCreate makes only the enumeration call: no device is opened, so the
// information fields and both sector boxes keep their defaults.
TEST_F(DeviceDiscoveryTest, NoDeviceAttachedShowsNoDeviceAndReadsNothing) {
    logic.FormCreate();
    EXPECT_EQ(calls(), (std::vector<std::string>{"Enum"}));
    EXPECT_EQ(window.message1, "No device connected.");
    EXPECT_EQ(window.message2, "");
    EXPECT_TRUE(window.rows.empty());
    EXPECT_EQ(window.sector1, InMemoryWindow::Box{});
    EXPECT_EQ(window.sector2, InMemoryWindow::Box{});
}

// The second board differs only in product ID and is left out, while the third differs in vendor
// ID and is listed. Each row keeps its bus index, so the third board's row holds 2, not 1. Only
// the two listed boards get a string descriptor read.
TEST_F(DeviceDiscoveryTest, SkipsForeignProductsAndKeepsEachRowsDeviceIndex) {
    bus.attach({.product = "First"});
    bus.attach({.product = "Foreign", .productId = 0x1234});
    bus.attach({.product = "Third", .vendorId = 0x0AB0});
    logic.FormCreate();

    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.rows[0].text, "First (VID=7A0Dh)");
    EXPECT_EQ(window.rows[0].deviceIndex, 0u);
    EXPECT_EQ(window.rows[1].text, "Third (VID=0AB0h)");
    EXPECT_EQ(window.rows[1].deviceIndex, 2u);
    EXPECT_EQ(window.selectedRow, 0);
    // The count message is replaced by the information read of row 0.
    EXPECT_EQ(window.message1, "Reading device 0 informations...");
    EXPECT_EQ(window.message2, "OK !");
    EXPECT_EQ(callsOf(ApiFunction::GetStringDescriptor).size(), 2u);

    bus.clearLog();
    window.selectedRow = 1;
    logic.LstBxDFUDevicesClick();
    // The click opens the device by the row's bus index (2), while the message names the row (1).
    EXPECT_EQ(calls().front(), "Open 2");
    EXPECT_EQ(window.message1, "Reading device 1 informations...");
}

// Both boards are listed, but the first Open (the information read of row 0) fails: its lines
// show, and the rows stay.
TEST_F(DeviceDiscoveryTest, CountMessageStandsWhenTheInformationReadFailsToOpen) {
    bus.attach();
    bus.attach();
    bus.failCall(ApiFunction::Open, 1, kInjectedCode);
    logic.FormCreate();
    EXPECT_EQ(window.message1, "QVDFU_Open command failed.");
    EXPECT_EQ(window.message2, kInjectedCodeLine);
    EXPECT_EQ(window.rows.size(), 2u);
}

// The third descriptor read fails: the two rows built before it stay, no row is selected (-1), and
// so no device is opened.
TEST_F(DeviceDiscoveryTest, FailedDescriptorReadKeepsEarlierRowsAndSelectsNothing) {
    for (int i = 0; i < 3; ++i) {
        bus.attach();
    }
    bus.failCall(ApiFunction::GetDeviceDescriptor, 3, kInjectedCode);
    logic.FormCreate();
    EXPECT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.selectedRow, -1);
    EXPECT_EQ(window.message1, "QVDFU_GetDeviceDescriptor command failed.");
    EXPECT_EQ(window.message2, kInjectedCodeLine);
    EXPECT_TRUE(callsOf(ApiFunction::Open).empty());
}

// The asserts first prove the fields were filled, so that a later failed enumeration can be seen
// clearing the rows, the fields and both boxes.
TEST_F(DeviceDiscoveryTest, FailedEnumerationEmptiesTheListAndTheInformation) {
    bus.attach();
    logic.FormCreate();
    ASSERT_EQ(window.product, "Vondrel Demo Board");
    ASSERT_TRUE(window.sector1.ticked);

    bus.failCall(ApiFunction::EnumGetNbDevices, 1, kInjectedCode);
    logic.WMDfuDevicesChanged();
    EXPECT_TRUE(window.rows.empty());
    EXPECT_EQ(window.message1, "QVDFU_EnumGetNbDevices command failed.");
    EXPECT_EQ(window.message2, kInjectedCodeLine);
    EXPECT_EQ(window.product, "");
    EXPECT_EQ(window.size, "");
    EXPECT_EQ(window.sector1, InMemoryWindow::Box{});
    EXPECT_EQ(window.sector2, InMemoryWindow::Box{});
}

// A failed string read leaves the row text as just the VID part with its leading space, and the
// information read still ends with "OK !".
TEST_F(DeviceDiscoveryTest, FailedStringReadStillAddsTheRowWithoutAProduct) {
    bus.attach();
    bus.failCall(ApiFunction::GetStringDescriptor, 1, kInjectedCode);
    logic.FormCreate();
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0].text, " (VID=7A0Dh)");
    EXPECT_EQ(window.message2, "OK !");
}

// Plugging and unplugging boards on the simulated bus reaches the window as device-change messages;
// the list is rebuilt and row 0 is read, whichever row the user had chosen.
TEST_F(DeviceDiscoveryTest, AttachAndDetachRebuildTheListAndReadRowZero) {
    bus.attach({.product = "Alpha"});
    qv8dfu::sim::DeviceId beta = bus.attach({.product = "Beta"});
    logic.FormCreate();
    window.selectedRow = 1;
    logic.LstBxDFUDevicesClick();
    ASSERT_EQ(window.message1, "Reading device 1 informations...");
    bus.clearLog();

    // Attaching posts device-change messages, and pumpMessages delivers them. The rebuilt list
    // then reads row 0 with a single Open of index 0, although row 1 had been chosen.
    bus.attach({.product = "Gamma"});
    EXPECT_GT(window.pumpMessages(), 0u);
    ASSERT_EQ(window.rows.size(), 3u);
    EXPECT_EQ(window.rows[2].text, "Gamma (VID=7A0Dh)");
    EXPECT_EQ(window.selectedRow, 0);
    EXPECT_EQ(window.product, "Alpha");
    EXPECT_EQ(window.message1, "Reading device 0 informations...");
    EXPECT_EQ(callsOf(ApiFunction::Open).size(), 1u);
    EXPECT_EQ(callsOf(ApiFunction::Open)[0].index, 0u);

    window.selectedRow = 2;
    // Removing Beta shifts Gamma down on the bus, so its row's device index becomes 1.
    bus.detach(beta);
    window.pumpMessages();
    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.rows[1].text, "Gamma (VID=7A0Dh)");
    EXPECT_EQ(window.rows[1].deviceIndex, 1u);
    EXPECT_EQ(window.selectedRow, 0);
}

// A device change that adds or removes nothing makes neither an enumeration nor an open.
TEST_F(DeviceDiscoveryTest, DeviceChangeThatLeavesTheSetAloneDoesNotRefresh) {
    bus.attach();
    logic.FormCreate();
    bus.clearLog();
    logic.WMDeviceChange(0x0007, 0);  // DBT_DEVNODES_CHANGED: nothing was added or removed
    window.pumpMessages();
    EXPECT_TRUE(callsOf(ApiFunction::EnumGetNbDevices).empty());
    EXPECT_TRUE(callsOf(ApiFunction::Open).empty());
}

}  // namespace
