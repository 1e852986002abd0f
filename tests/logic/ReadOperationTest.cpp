// SPDX-License-Identifier: MIT
// Read: the ticked sectors, one upload per block, saved as an S-record file.
#include <filesystem>

#include "srec/FileError.h"
#include "support/OperationFixture.h"

namespace {

using namespace support;
using device::Sector;

class ReadOperationTest : public OperationFixture {};

// Builds the expected log lines for count consecutive 8-byte uploads from first, e.g. first 0xE000
// and count 512 give @E000 through @EFF8, which is 4 KB.
std::vector<std::string> uploadsFrom(std::uint16_t first, int count) {
    std::vector<std::string> uploads;
    for (int block = 0; block < count; ++block) {
        char line[20];
        std::snprintf(line, sizeof line, "Upload @%04X 8", static_cast<unsigned>(first + block * 8));
        uploads.emplace_back(line);
    }
    return uploads;
}

TEST_F(ReadOperationTest, BothSectorsAreReadSectorOneFirstAndSavedAsOneRange) {
    logic.BtnReadClick();

    // The information read left the device in dfuUPLOAD-IDLE: one abort brings it back to dfuIDLE.
    std::vector<std::string> expected{"Open 0", "Getstatus", "Abort", "Getstatus"};
    // Sector 1 (0xE000, 512 blocks) is uploaded before sector 2 (0xC000, 1024 blocks), though its
    // addresses are the higher ones.
    for (const auto& upload : uploadsFrom(0xE000, 512))
        expected.push_back(upload);
    for (const auto& upload : uploadsFrom(0xC000, 1024))
        expected.push_back(upload);
    expected.push_back("Close");
    EXPECT_EQ(calls(), expected);

    std::string saved = readFile(savedFile);
    // 384 records of 32 bytes cover the 12 KB of both sectors; each record line is 76 characters
    // (S123, four address digits, 64 data digits, two checksum digits, two line-end characters),
    // and the closing S9 line adds 10.
    EXPECT_EQ(saved.size(), 384u * 76u + 10u);
    // The file starts at the lower address, so sector 2's data comes first even though sector 1
    // was read first.
    EXPECT_EQ(saved.substr(0, 8), "S123C000");
    EXPECT_EQ(window.message1, "Saving into S19 file...");
    EXPECT_EQ(window.message2, "OK !");
    EXPECT_EQ(window.progressPosition, 0);
    // The maximum is still the 1024 blocks of sector 2, the last sector read.
    EXPECT_EQ(window.progressMax, 1024);
}

TEST_F(ReadOperationTest, OnlySectorTwoNeverMentionsSectorOne) {
    window.tick(Sector::One, false);
    logic.BtnReadClick();
    EXPECT_EQ(std::count(window.message1Log.begin(), window.message1Log.end(), "Reading Sector 1..."), 0);
    EXPECT_EQ(callsOf(ApiFunction::Upload).size(), 1024u);
    std::string saved = readFile(savedFile);
    // 256 records are the 8 KB of sector 2; its last record, at 0xDFE0, ends just before the
    // 10-character S9 line, so it starts 76 + 10 = 86 characters from the end.
    EXPECT_EQ(saved.size(), 256u * 76u + 10u);
    EXPECT_EQ(saved.substr(0, 8), "S123C000");
    EXPECT_EQ(saved.substr(saved.size() - 86, 8), "S123DFE0");
}

TEST_F(ReadOperationTest, OnlySectorOneSavesItsFourKilobytes) {
    window.tick(Sector::Two, false);
    logic.BtnReadClick();
    std::string saved = readFile(savedFile);
    // 128 records of 76 characters for 4 KB, plus the 10-character S9 line: 9728 + 10.
    EXPECT_EQ(saved.size(), 9738u);
    EXPECT_EQ(saved.substr(0, 8), "S123E000");
    EXPECT_EQ(saved.substr(saved.size() - 10), "S9030000FC");
}

TEST_F(ReadOperationTest, SavedFileHoldsWhatTheDeviceHolds) {
    bus.poke(device, 0xC123, {0x00, 0x5A, 0xA5});
    logic.BtnReadClick();
    std::string saved = readFile(savedFile);
    // The record of 0xC120 is the tenth, and holds the three bytes at its offsets 3 to 5.
    std::string record = saved.substr(9 * 76, 76);
    EXPECT_EQ(record.substr(0, 8), "S123C120");
    // Each data byte takes two hex digits after the eight-character prefix, so byte offset 3
    // begins six characters into the data.
    EXPECT_EQ(record.substr(8 + 6, 6), "005AA5");
}

TEST_F(ReadOperationTest, FailedUploadKeepsItsStepAndWritesNoFile) {
    // The 101st upload fails; progress stays at that step, and the failed call is still counted in
    // the log.
    bus.failCall(ApiFunction::Upload, 101, kInjectedCode);
    logic.BtnReadClick();
    EXPECT_EQ(window.progressPosition, 101);
    EXPECT_EQ(window.message1, "QVDFU_Upload command failed.");
    EXPECT_EQ(window.message2, kInjectedCodeLine);
    EXPECT_EQ(callsOf(ApiFunction::Upload).size(), 101u);
    // Even after a failed upload the device is closed, and no file is created.
    EXPECT_EQ(calls().back(), "Close");
    EXPECT_FALSE(std::filesystem::exists(savedFile));
}

TEST_F(ReadOperationTest, CancelledSaveDialogClosesTheDeviceAgain) {
    window.saveDialog = [] { return std::nullopt; };
    logic.BtnReadClick();
    EXPECT_EQ(window.message1, "Please select a file first.");
    EXPECT_EQ(window.message2, "");
    // A cancelled dialog ends the read after the idle sequence with no upload, and the device is
    // still closed.
    EXPECT_EQ(calls(), (std::vector<std::string>{"Open 0", "Getstatus", "Abort", "Getstatus", "Close"}));
}

TEST_F(ReadOperationTest, DeviceThatDoesNotGetIdleEndsTheRead) {
    // The first status read reports download-idle, so an abort is sent; the second reports busy,
    // so the device never reaches idle.
    bus.reportStatus(1, statusOf(dfuDNLOAD_IDLE));
    bus.reportStatus(2, statusOf(dfuDNBUSY));
    logic.BtnReadClick();
    EXPECT_EQ(window.message1, "Error: Cannot go in DFU_IDLE state.");
    EXPECT_EQ(window.message2, "");
    EXPECT_EQ(calls(), (std::vector<std::string>{"Open 0", "Getstatus", "Abort", "Getstatus", "Close"}));
}

TEST_F(ReadOperationTest, ExistingFileIsReplacedWithoutAsking) {
    // The old file is far larger than the new one, so an exact size of 9738 shows it was truncated
    // rather than overwritten in place.
    writeFile(savedFile, std::string(100000, 'x'));
    window.tick(Sector::Two, false);
    logic.BtnReadClick();
    EXPECT_EQ(readFile(savedFile).size(), 9738u);
}

// A save that cannot create its file ends the read with the file error; the device is closed all the
// same, and the lines do not claim success.
TEST_F(ReadOperationTest, FileThatCannotBeCreatedIsAFileErrorAndTheDeviceIsClosed) {
    savedFile = folder.file("missing-folder/Read.s19");
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the FileError
    // type.
    EXPECT_THROW(
        {
            try {
                logic.BtnReadClick();
            } catch (const srec::FileError& error) {
                EXPECT_EQ(std::string(error.what()), "Cannot create file " + savedFile);
                throw;
            }
        },
        srec::FileError);
    EXPECT_EQ(window.message1, "Saving into S19 file...");
    EXPECT_EQ(window.message2, "");
    EXPECT_EQ(calls().back(), "Close");
}

// A save that fails while writing (here a full disk) is a file error too, never "OK !".
TEST_F(ReadOperationTest, SaveOnAFullDiskIsAFileErrorNotSuccess) {
    // Opening /dev/full succeeds but every write to it fails for lack of space, so the failure
    // comes from the write, not the create.
    savedFile = "/dev/full";
    window.tick(Sector::Two, false);
    EXPECT_THROW(logic.BtnReadClick(), srec::FileError);
    EXPECT_EQ(window.message1, "Saving into S19 file...");
    EXPECT_EQ(window.message2, "");
    EXPECT_EQ(calls().back(), "Close");
}

TEST_F(ReadOperationTest, FailedCloseHasTheLastWord) {
    window.tick(Sector::Two, false);
    // Close fails on its first call, so its error is what the lines show at the end, after the
    // file is saved.
    bus.failCall(ApiFunction::Close, 1, kInjectedCode);
    logic.BtnReadClick();
    EXPECT_EQ(window.message1, "QVDFU_Close command failed.");
    EXPECT_EQ(window.message2, kInjectedCodeLine);
}

struct Operation {
    const char* name;
    void (logic::MainLogic::*click)();
};

class WithoutATickedSector : public OperationFixture, public ::testing::WithParamInterface<Operation> {};

TEST_P(WithoutATickedSector, NothingIsOpened) {
    window.tick(Sector::One, false);
    window.tick(Sector::Two, false);
    (logic.*GetParam().click)();
    EXPECT_EQ(window.message1, "Please select at least one sector first.");
    EXPECT_EQ(window.message2, "");
    // No API call at all: the check comes before the device is opened.
    EXPECT_TRUE(calls().empty());
}

// The name generator turns each Operation's name into the test suffix, e.g. NothingIsOpened/Read.
INSTANTIATE_TEST_SUITE_P(Operations, WithoutATickedSector,
                         ::testing::Values(Operation{"Read", &logic::MainLogic::BtnReadClick},
                                           Operation{"Write", &logic::MainLogic::BtnWriteClick}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
