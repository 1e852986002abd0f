// SPDX-License-Identifier: MIT
// What the lines say when a Write fails: the cause of a device fault stays visible with what it cost, a
// failed close is the last word, both unwritten sectors are named, and the refresh that follows a failed
// operation rebuilds the list but leaves the operation's lines.
#include <algorithm>

#include "support/OperationFixture.h"

namespace {

using namespace support;
using device::Sector;

// The requests of a Write from its open: getting idle after the information read (a status read, an
// abort, a status read) and an erase (six), then four per block.
constexpr unsigned kRequestsBeforeTheFirstBlock = 3 + 6;

class FailureLinesTest : public OperationFixture {};

struct CauseCase {
    const char* name;
    qv8dfu::sim::DeviceSpec spec;
    bool sector2;          // both sectors ticked, else sector 1 only
    unsigned vanishAfter;  // the board is unplugged after this many requests of the Write (0: never)
    std::uint16_t dataAddress;
    const char* line1;
    const char* line2;
};

class CauseTest : public ::testing::TestWithParam<CauseCase> {};

// A board that asks for an unreasonable wait, or that is unplugged, ends the Write with that cause in
// the first line and what it cost in the second.
TEST_P(CauseTest, StaysVisibleWithWhatItCost) {
    const CauseCase& c = GetParam();
    OperationWorld world(c.spec);
    writeFile(world.loadedFile, s1Record(c.dataAddress, {1, 2, 3}));
    world.window.tick(Sector::Two, c.sector2);
    if (c.vanishAfter > 0) {
        world.window.openDialog = [&] {
            world.bus.vanishAfter(world.device, c.vanishAfter);
            return std::optional<std::string>(world.loadedFile);
        };
    }
    world.logic.BtnWriteClick();
    EXPECT_EQ(world.window.message1, c.line1);
    EXPECT_EQ(world.window.message2, c.line2);
}

constexpr const char* kUnreasonable = "Error: The device asked for an unreasonable wait.";

INSTANTIATE_TEST_SUITE_P(
    Causes, CauseTest,
    ::testing::Values(
        CauseCase{"EraseWaitOfOneSector",
                  {.erasePollTimeoutMs = 120'001},
                  false,
                  0,
                  0xE000,
                  kUnreasonable,
                  "(sector 1 not written)"},
        // The erase of sector 1 closed the device: sector 2 cannot be written either.
        CauseCase{"EraseWaitOfBothSectors",
                  {.erasePollTimeoutMs = 120'001},
                  true,
                  0,
                  0xE000,
                  kUnreasonable,
                  "(sectors 1 and 2 not written)"},
        CauseCase{"BlockWait",
                  {.programPollTimeoutMs = 1'001},
                  false,
                  0,
                  0xE000,
                  kUnreasonable,
                  "(writing sector 1 aborted)"},
        // Unplugged after the first block's status read and download: its busy check finds it gone.
        CauseCase{"UnpluggedWhileProgramming",
                  {},
                  false,
                  kRequestsBeforeTheFirstBlock + 2,
                  0xE000,
                  "Error #12340004h: device unplugged.",
                  "(writing sector 1 aborted)"},
        // Unplugged during the erase: its download-idle check finds it gone.
        CauseCase{"UnpluggedWhileErasing",
                  {},
                  false,
                  3 + 3,
                  0xE000,
                  "Error #12340004h: device unplugged.",
                  "(sector 1 not written)"}),
    [](const auto& test) { return std::string(test.param.name); });

// Both erases fail without closing the device (the loader is not idle after each erase's abort): both
// sectors are named.
TEST_F(FailureLinesTest, BothFailedErasesAreNamed) {
    writeFile(loadedFile, s1Record(0xC000, {1}) + s1Record(0xE000, {1}));
    // Sector 1: getting idle (two reads), the idle check, busy, download idle, the read after the abort.
    bus.reportStatus(6, statusOf(dfuDNLOAD_IDLE));
    // Sector 2 starts from the dfuIDLE that the device really is in: one read to get idle, four more.
    bus.reportStatus(6 + 5, statusOf(dfuDNLOAD_IDLE));
    logic.BtnWriteClick();
    EXPECT_EQ(window.message1, "Error: Cannot erase Sector 2.");
    EXPECT_EQ(window.message2, "(sectors 1 and 2 not written)");
}

// The close after a failed block fails too: its lines stay, the Write's own do not replace them.
TEST_F(FailureLinesTest, FailedCloseAfterAFailedBlockIsTheLastWord) {
    writeFile(loadedFile, s1Record(0xE000, {1}));
    window.tick(Sector::Two, false);
    bus.failCall(ApiFunction::Dnload, 2, kInjectedCode);
    bus.failCall(ApiFunction::Close, 1, 0x00C105ED);
    logic.BtnWriteClick();
    EXPECT_EQ(window.message1, "QVDFU_Close command failed.");
    EXPECT_EQ(window.message2, "Error #00C105EDh");
}

// A second board is plugged in while the open dialog is up, and a block download then stalls: the
// refresh that the Write held back lists both boards and reads the first, but the Write's lines stay
// until the user acts again.
TEST_F(FailureLinesTest, RefreshAfterAFailedWriteKeepsItsLines) {
    writeFile(loadedFile, s1Record(0xC010, {1}));
    window.tick(Sector::One, false);
    window.openDialog = [this] {
        bus.attach({.product = "Second", .flashKb = 60});
        bus.stallRequest(device, kRequestsBeforeTheFirstBlock + 2);
        return std::optional<std::string>(loadedFile);
    };
    logic.BtnWriteClick();

    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.selectedRow, 0);
    EXPECT_EQ(window.product, "Vondrel Demo Board");
    EXPECT_EQ(window.sector2, (InMemoryWindow::Box{true, true}));
    EXPECT_EQ(window.message1, "Error: Programmation failed at @C010h.");
    EXPECT_EQ(window.message2, "(writing sector 2 aborted)");

    // Another device change: the lines still tell what happened to the Write.
    bus.detach(bus.attach({.product = "Third"}));
    window.pumpMessages();
    EXPECT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.message1, "Error: Programmation failed at @C010h.");

    // The user's next action speaks for itself.
    logic.LstBxDFUDevicesClick();
    EXPECT_EQ(window.message1, "Reading device 0 informations...");
    EXPECT_EQ(window.message2, "OK !");
}

TEST_F(FailureLinesTest, RefreshAfterASuccessfulWriteShowsItsOwnLines) {
    writeFile(loadedFile, s1Record(0xC010, {1}));
    window.tick(Sector::One, false);
    window.openDialog = [this] {
        bus.attach({.product = "Second"});
        return std::optional<std::string>(loadedFile);
    };
    logic.BtnWriteClick();
    ASSERT_EQ(window.rows.size(), 2u);
    EXPECT_EQ(window.message1, "Reading device 0 informations...");
    EXPECT_EQ(window.message2, "OK !");
}

}  // namespace
