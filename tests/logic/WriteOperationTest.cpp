// SPDX-License-Identifier: MIT
// Write: an S-record file loaded, the ticked sectors erased, every block that holds data programmed.
#include <algorithm>

#include "device/LoaderFacts.h"
#include "srec/FileError.h"
#include "support/OperationFixture.h"
#include "vondrel/Settings.h"

namespace {

using namespace support;
using device::Sector;

class WriteOperationTest : public OperationFixture {
  protected:
    std::vector<CallRecord> downloadsAt(std::uint16_t block) const {
        std::vector<CallRecord> matching;
        for (const CallRecord& call : callsOf(ApiFunction::Dnload)) {
            if (call.blockNumber == block) {
                matching.push_back(call);
            }
        }
        return matching;
    }
    std::size_t blockDownloads() const {
        auto downloads = callsOf(ApiFunction::Dnload);
        return static_cast<std::size_t>(std::ranges::count_if(
            downloads, [](const CallRecord& call) { return call.length == device::kBlockSize; }));
    }
};

std::vector<std::uint8_t> bytesFrom(std::uint8_t first, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

// 256 bytes of data at 0xC000, nothing in sector 1: sector 1 is erased and stepped through without a
// single download, sector 2 gets its first 32 blocks, and one abort ends the sequence.
TEST_F(WriteOperationTest, ProgramsOnlyTheBlocksThatHoldData) {
    std::string file;
    for (std::uint16_t offset = 0; offset < 256; offset += 32) {
        file += s1Record(static_cast<std::uint16_t>(0xC000 + offset),
                         bytesFrom(static_cast<std::uint8_t>(offset), 32));
    }
    writeFile(loadedFile, file + "S9030000FC");
    logic.BtnWriteClick();

    ASSERT_EQ(downloadsAt(0xFFFE).size(), 1u);
    ASSERT_EQ(downloadsAt(0xFFFD).size(), 1u);
    EXPECT_EQ(downloadsAt(0xFFFE)[0].data,
              std::vector<std::uint8_t>(vondrel::kEraseUnlockKey.begin(), vondrel::kEraseUnlockKey.end()));
    EXPECT_EQ(blockDownloads(), 32u);
    EXPECT_EQ(downloadsAt(0xC0F8).size(), 1u);
    // One to leave the dfuUPLOAD-IDLE of the information read, one per erase, one at the end.
    EXPECT_EQ(callsOf(ApiFunction::Abort).size(), 1u + 2u + 1u);
    std::vector<std::string> log = calls();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"Abort", "Close"}));
    EXPECT_EQ(deviceMemory(0xC000, 256), bytesFrom(0, 256));
    EXPECT_EQ(deviceMemory(0xC100, 0x2000 - 0x100), std::vector<std::uint8_t>(0x2000 - 0x100, 0xFF));
    EXPECT_EQ(deviceMemory(0xE000, 0x1000), std::vector<std::uint8_t>(0x1000, 0xFF));

    EXPECT_EQ(window.message1, "Writing Sector 2...");
    EXPECT_EQ(window.message2, "OK !");
    EXPECT_EQ(window.progressPosition, 0);
    // Every step of both sectors ran, blank or not: each erase's 0, each loop's steps and its 0.
    EXPECT_EQ(window.progressPositions.size(), (1u + 512u + 1u) + (1u + 1024u + 1u));
}

TEST_F(WriteOperationTest, BlockWithOneByteOfDataIsProgrammedWhole) {
    writeFile(loadedFile, s1Record(0xE003, {0x12}) + s1Record(0xE010, {0xFF, 0xFF}));
    window.tick(Sector::Two, false);
    logic.BtnWriteClick();
    ASSERT_EQ(blockDownloads(), 1u);
    ASSERT_EQ(downloadsAt(0xE000).size(), 1u);
    EXPECT_EQ(downloadsAt(0xE000)[0].data,
              (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(WriteOperationTest, FailedBlockEndsTheWriteWithoutAbortOrLaterSector) {
    writeFile(loadedFile, s1Record(0xE000, bytesFrom(1, 32)));
    bus.failCall(ApiFunction::Dnload, 4, kInjectedCode);  // the erase, then the blocks at E000, E008, E010
    logic.BtnWriteClick();
    EXPECT_EQ(window.message1, "Error: Programmation failed at @E010h.");
    EXPECT_EQ(window.message2, "(writing sector 1 aborted)");
    EXPECT_EQ(window.progressPosition, 3);
    EXPECT_TRUE(downloadsAt(0xFFFD).empty());
    EXPECT_EQ(callsOf(ApiFunction::Abort).size(), 2u);  // getting idle, and the erase's own
    EXPECT_EQ(calls().back(), "Close");
}

TEST_F(WriteOperationTest, FailedEraseOfSectorOneStillStartsSectorTwo) {
    writeFile(loadedFile, s1Record(0xC000, {1}));
    bus.failCall(ApiFunction::Dnload, 1, kInjectedCode);
    logic.BtnWriteClick();
    EXPECT_NE(std::ranges::find(window.message1Log, "Error: Cannot erase Sector 1."),
              window.message1Log.end());
    EXPECT_EQ(window.message1Log.back(), "Error: Cannot go in DFU_IDLE state.");
    EXPECT_EQ(window.message2, "(erasing sector 2 aborted)");
    EXPECT_EQ(*(window.message1Log.end() - 2), "Erasing Sector 2...");
    EXPECT_EQ(callsOf(ApiFunction::Abort).size(), 1u);  // only the one that got the device idle
}

TEST_F(WriteOperationTest, FailedEraseOfTheOnlySectorSendsNoAbortToAClosedDevice) {
    writeFile(loadedFile, s1Record(0xE000, {1}));
    window.tick(Sector::Two, false);
    bus.failCall(ApiFunction::Dnload, 1, kInjectedCode);
    logic.BtnWriteClick();
    EXPECT_EQ(window.message1, "Error: Cannot erase Sector 1.");
    EXPECT_EQ(window.message2, "(sector 1 not written)");
    EXPECT_EQ(callsOf(ApiFunction::Abort).size(), 1u);  // only the one that got the device idle
    EXPECT_EQ(blockDownloads(), 0u);
}

// An erase whose device is not idle after its abort fails silently and leaves the device open: the
// closing abort is then sent.
TEST_F(WriteOperationTest, EraseLeftOpenStillGetsTheClosingAbort) {
    writeFile(loadedFile, s1Record(0xE000, {1}));
    window.tick(Sector::Two, false);
    // Status reads of the phase: two for getting idle (with an abort between), the idle check, busy,
    // download idle, and the one after the erase's abort.
    bus.reportStatus(6, statusOf(dfuDNLOAD_IDLE));
    logic.BtnWriteClick();
    EXPECT_EQ(window.message1, "Error: Cannot erase Sector 1.");
    EXPECT_EQ(window.message2, "(sector 1 not written)");
    EXPECT_EQ(blockDownloads(), 0u);
    std::vector<std::string> log = calls();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"Abort", "Close"}));
    EXPECT_EQ(callsOf(ApiFunction::Abort).back().result, QVDFU_SUCCESS);
}

// An erase that fails without closing the device (the loader not idle after the erase's abort) leaves
// its sector unwritten while the other sector is still written: the final lines say which sector was
// not written, unless a later failure shows its own.
struct UnwrittenSectorCase {
    const char* name;
    std::uint16_t dataAddress;  // the file's one data byte
    unsigned failingStatusRead;
    std::optional<ApiFunction> laterFailure;  // one more failure, of this function's last call
    const char* line1;
    const char* line2;
};

class UnwrittenSectorTest : public WriteOperationTest,
                            public ::testing::WithParamInterface<UnwrittenSectorCase> {};

TEST_P(UnwrittenSectorTest, NeverEndsOnOk) {
    const UnwrittenSectorCase& c = GetParam();
    writeFile(loadedFile, s1Record(c.dataAddress, {0x5A}));
    bus.reportStatus(c.failingStatusRead, statusOf(dfuDNLOAD_IDLE));
    if (c.laterFailure) {
        bus.failCall(*c.laterFailure, 4, kInjectedCode);  // after three aborts: the closing one
    }
    logic.BtnWriteClick();

    EXPECT_EQ(window.message1, c.line1);
    EXPECT_EQ(window.message2, c.line2);
    EXPECT_NE(std::ranges::find(window.message1Log, "Erasing Sector 2..."), window.message1Log.end());
    EXPECT_EQ(blockDownloads(), 1u);  // the block in the sector whose erase went well
    std::vector<std::string> log = calls();
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"Abort", "Close"}));
    EXPECT_EQ(callsOf(ApiFunction::Abort).back().result, c.laterFailure ? kInjectedCode : QVDFU_SUCCESS);
}

// Status reads of an erase phase: two for getting idle (the device is not idle after the information
// read, nor after a programmed block), the idle check, busy, download idle, and the read after the
// erase's abort: the 6th. A programmed block adds three.
INSTANTIATE_TEST_SUITE_P(
    Phases, UnwrittenSectorTest,
    ::testing::Values(UnwrittenSectorCase{"SectorOne", 0xC000, 6, std::nullopt,
                                          "Error: Cannot erase Sector 1.", "(sector 1 not written)"},
                      UnwrittenSectorCase{"SectorTwo", 0xE000, 6 + 3 + 6, std::nullopt,
                                          "Error: Cannot erase Sector 2.", "(sector 2 not written)"},
                      UnwrittenSectorCase{"ClosingAbortFailsAfterwards", 0xC000, 6, ApiFunction::Abort,
                                          "QVDFU_Abort command failed.", kInjectedCodeLine}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WriteOperationTest, CancelledOpenDialogClosesTheDeviceAgain) {
    window.openDialog = [] { return std::nullopt; };
    logic.BtnWriteClick();
    EXPECT_EQ(window.message1, "Error: Cannot open the S19 file.");
    EXPECT_EQ(window.message2, "");
    EXPECT_EQ(calls(), (std::vector<std::string>{"Open 0", "Close"}));
}

TEST_F(WriteOperationTest, RefusedFileIsShownThenNothingIsErased) {
    writeFile(loadedFile, s1Record(0xE000, {1}) + "S5030001FB\r\n");
    logic.BtnWriteClick();
    EXPECT_EQ(window.errorBoxes,
              (std::vector<std::string>{"Only S1 format is allowed in S19 file at line 2."}));
    EXPECT_EQ(window.message1, "Error: Cannot read the S19 file.");
    EXPECT_EQ(window.message2, "");
    EXPECT_EQ(calls(), (std::vector<std::string>{"Open 0", "Close"}));
}

TEST_F(WriteOperationTest, MissingFileIsAFileErrorAndNothingIsErased) {
    std::string before = window.message1;
    EXPECT_THROW(logic.BtnWriteClick(), srec::FileError);
    EXPECT_EQ(window.message1, before);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Open 0", "Close"}));
}

TEST_F(WriteOperationTest, FailedClosingAbortIsShown) {
    writeFile(loadedFile, s1Record(0xE000, {1}));
    window.tick(Sector::Two, false);
    bus.failCall(ApiFunction::Abort, 3, kInjectedCode);  // after getting idle and the erase's own
    logic.BtnWriteClick();
    EXPECT_EQ(window.message1, "QVDFU_Abort command failed.");
    EXPECT_EQ(window.message2, kInjectedCodeLine);
    EXPECT_EQ(calls().back(), "Close");
}

}  // namespace
