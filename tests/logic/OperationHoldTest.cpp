// SPDX-License-Identifier: MIT
// A device change while an operation holds its device: the list is not rebuilt under the operation,
// which goes on with its own device, ticks and sector map; one refresh follows when it ends.
#include <algorithm>

#include "support/OperationFixture.h"

namespace {

using namespace support;

class OperationHoldTest : public OperationFixture {
  protected:
    // Calls made after the operation's last close: the deferred refresh.
    std::vector<std::string> callsAfterTheOperation() const {
        std::vector<std::string> log = calls();
        auto firstClose = std::ranges::find(log, "Close");
        return {firstClose + 1, log.end()};
    }
};

TEST_F(OperationHoldTest, DeviceAttachedDuringTheSaveDialogIsListedAfterTheRead) {
    window.saveDialog = [this] {
        bus.attach({.product = "Late"});
        return std::optional<std::string>(savedFile);
    };
    logic.BtnReadClick();

    std::vector<std::string> log = calls();
    // One open and one close for the read itself, nothing of a refresh in between.
    auto close = std::ranges::find(log, "Close");
    ASSERT_NE(close, log.end());
    EXPECT_EQ(std::count(log.begin(), close, "Open 0"), 1);
    EXPECT_EQ(std::count(log.begin(), close, "Enum"), 0);
    EXPECT_EQ(std::count(log.begin(), close, std::string("Upload @E000 8")), 1);
    EXPECT_EQ(readFile(savedFile).size(), 384u * 76u + 10u);

    std::vector<std::string> after = callsAfterTheOperation();
    EXPECT_EQ(std::ranges::count(after, "Enum"), 1);
    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.rows[1].text, "Late (VID=7A0Dh)");
    EXPECT_EQ(window.message1, "Reading device 0 informations...");
}

TEST_F(OperationHoldTest, DeviceRemovedDuringTheOpenDialogLeavesTheWriteOnItsOwnDevice) {
    qv8dfu::sim::DeviceId other = bus.attach({.product = "Other"});
    logic.WMDfuDevicesChanged();
    ASSERT_EQ(window.rows.size(), 2u);
    bus.clearLog();
    writeFile(loadedFile, s1Record(0xE000, {0x42}));
    window.tick(device::Sector::Two, false);
    window.openDialog = [&] {
        bus.detach(other);
        return std::optional<std::string>(loadedFile);
    };
    logic.BtnWriteClick();

    EXPECT_EQ(deviceMemory(0xE000, 1), std::vector<std::uint8_t>{0x42});
    EXPECT_EQ(std::ranges::count(callsAfterTheOperation(), "Enum"), 1);
    EXPECT_EQ(window.rows.size(), 1u);
}

TEST_F(OperationHoldTest, DeviceAttachedDuringTheReadersErrorBoxIsListedAfterTheWrite) {
    writeFile(loadedFile, "S7 is not a record of this format\r\n");
    window.whileErrorBoxIsOpen = [this](const std::string&) { bus.attach({.product = "Late"}); };
    logic.BtnWriteClick();

    ASSERT_EQ(window.errorBoxes.size(), 1u);
    std::vector<std::string> log = calls();
    auto close = std::ranges::find(log, "Close");
    EXPECT_EQ(std::count(log.begin(), close, "Enum"), 0);
    EXPECT_EQ(std::count(log.begin(), close, "Open 0"), 1);
    EXPECT_EQ(std::ranges::count(callsAfterTheOperation(), "Enum"), 1);
    EXPECT_EQ(window.rows.size(), 2u);
}

// The ticks and the sector map that the operation started with are those it works on, though a
// device with another flash size came and went meanwhile.
TEST_F(OperationHoldTest, TicksStayAsTheyWereUntilTheOperationEnds) {
    bool ticksKept = false;
    window.saveDialog = [this, &ticksKept] {
        bus.attach({.flashKb = 8});
        window.pumpMessages();
        ticksKept = window.sector1.ticked && window.sector2.ticked;
        return std::optional<std::string>(savedFile);
    };
    logic.BtnReadClick();
    EXPECT_TRUE(ticksKept);
    EXPECT_EQ(callsOf(ApiFunction::Upload).size() - 6u, 512u + 1024u);  // less the information read after
}

}  // namespace
