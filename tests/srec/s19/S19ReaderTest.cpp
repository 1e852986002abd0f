// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FifoWriter.h"
#include "SrecTestSupport.h"
#include "srec/FileError.h"
#include "srec/S19Reader.h"

namespace srec::test {
namespace {

// Unlike the formats tests, the whole message is expected, and the line or address is part of it.
struct FaultCase {
    std::string name;
    std::string text;
    std::string message;
};

// Lets a failing case show its name instead of its text.
void PrintTo(const FaultCase& faultCase, std::ostream* out) {
    *out << faultCase.name;
}

class ReaderFault : public ::testing::TestWithParam<FaultCase> {};

// RecordingFaults keeps every message the reader reports; expecting a list of exactly one shows
// that reading stops at the first fault, as FirstFaultOnly checks with a second bad record.
TEST_P(ReaderFault, ShowsOnlyTheFirstFaultAndFails) {
    FlashImage image{};
    RecordingFaults faults;
    EXPECT_FALSE(loadS19(image, GetParam().text, faults));
    EXPECT_EQ(faults.messages, std::vector<std::string>{GetParam().message});
}

const std::string kGoodRecord = "S1050010AABB85\r\n";  // two bytes at 0x0010

INSTANTIATE_TEST_SUITE_P(
    Messages, ReaderFault,
    ::testing::Values(
        FaultCase{"S5Record", "S5030000FC", "Only S1 format is allowed in S19 file at line 1."},
        FaultCase{"S5AfterHeaderAndTwoRecords",
                  "S0030000FC\r\n" + kGoodRecord + kGoodRecord + "S5030002FA\r\n",
                  "Only S1 format is allowed in S19 file at line 4."},
        FaultCase{"S2Record", "S2060000100000E9", "Only S1 format is allowed in S19 file at line 1."},
        FaultCase{"S3Record", "S307000010000000E8", "Only S1 format is allowed in S19 file at line 1."},
        FaultCase{"S7Record", "S70500000000FA", "Only S1 format is allowed in S19 file at line 1."},
        FaultCase{"S8Record", "S804000000FB", "Only S1 format is allowed in S19 file at line 1."},
        FaultCase{"LowerCaseS5", "s5030000FC", "Only S1 format is allowed in S19 file at line 1."},
        FaultCase{"OtherText", kGoodRecord + "Hello\r\n", "Only S1 format is allowed in S19 file at line 2."},
        FaultCase{"TabBeforeRecord", "\tS1050010AABB85", "Only S1 format is allowed in S19 file at line 1."},
        FaultCase{"TabAfterRecord", kGoodRecord + "\t\r\n",
                  "Only S1 format is allowed in S19 file at line 2."},
        FaultCase{"ByteCountNotHex", "S1G10010AABB85", "Wrong number of bytes at line 1."},
        FaultCase{"SpaceInsideRecord", "S1 050010AABB85", "Wrong number of bytes at line 1."},
        FaultCase{"ByteCountZero", "S1000010AABB85", "Wrong number of bytes (min=1, max=64) at line 1."},
        FaultCase{"ByteCountNoData", "S1030010EC", "Wrong number of bytes (min=1, max=64) at line 1."},
        FaultCase{"ByteCount65Data", "S1440010AABB85", "Wrong number of bytes (min=1, max=64) at line 1."},
        FaultCase{"ByteCountFF", "S1FF0010AABB85", "Wrong number of bytes (min=1, max=64) at line 1."},
        FaultCase{"HighAddressZZ", "S105ZZ10AABB85", "Wrong MSB address  at line 1."},
        FaultCase{"HighAddressSign", "S105-110AABB85", "Wrong MSB address  at line 1."},
        FaultCase{"LowAddressInvalid", "S10500G0AABB85", "Wrong LSB address at line 1."},
        FaultCase{"LowAddressLineEnd", "S10500\r\nAABB85", "Wrong LSB address at line 1."},
        FaultCase{"ThirdDataByteAtE002", "S107E000AABB0GCC00", "Wrong data in S19 file at address E002h."},
        FaultCase{"DataAddressHasFourDigits", "S1050010XXBB8D", "Wrong data in S19 file at address 0010h."},
        FaultCase{"DataAddressPastFFFF", "S105FFFFAAGGAD", "Wrong data in S19 file at address 10000h."},
        FaultCase{"OneDataByteTooMany", "S1050010AABBCC8D\r\nS1050010AABB85",
                  "Only S1 format is allowed in S19 file at line 2."},
        FaultCase{"BlankLinesAreNotCounted", "\r\n\r\n" + kGoodRecord + "\r\n\n\n   S105ZZ10AABB85",
                  "Wrong MSB address  at line 2."},
        FaultCase{"HeadersAreCounted", "S0030000FC S0030000FC\n" + kGoodRecord + "S1G1",
                  "Wrong number of bytes at line 4."},
        FaultCase{"RecordsWithoutSeparator", "S1050010AABB85S1050010AABB85S1050010AABB85x1",
                  "Only S1 format is allowed in S19 file at line 4."},
        FaultCase{"FirstFaultOnly", "S1G10010AABB85\r\nS5030000FC", "Wrong number of bytes at line 1."},
        FaultCase{"CutInType", kGoodRecord + "S", "Unexpected end of file at line 2."},
        FaultCase{"CutTypeOtherCharacter", "x", "Unexpected end of file at line 1."},
        FaultCase{"CutAfterType", "S1", "Unexpected end of file at line 1."},
        FaultCase{"CutInByteCount", "S10", "Unexpected end of file at line 1."},
        FaultCase{"CutInByteCountInvalidDigit", "S1G", "Unexpected end of file at line 1."},
        FaultCase{"CutInAddress", "S10500", "Unexpected end of file at line 1."},
        FaultCase{"CutBeforeData", "S1050010", "Unexpected end of file at line 1."},
        FaultCase{"CutInLastDataByte", "S1050010AAB", "Unexpected end of file at line 1."},
        FaultCase{"CutAfterHeaderAndRecords", "S0030000FC\r\n" + kGoodRecord + "S1050010AA",
                  "Unexpected end of file at line 3."}),
    [](const ::testing::TestParamInfo<FaultCase>& paramInfo) { return paramInfo.param.name; });

// stored maps each first address to the bytes that must be found from it; every other address must
// read 0xFF.
struct LoadCase {
    std::string name;
    std::string text;
    std::map<std::uint32_t, std::vector<std::uint8_t>> stored;  // first address and the bytes from it
};

void PrintTo(const LoadCase& loadCase, std::ostream* out) {
    *out << loadCase.name;
}

class ReaderLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ReaderLoad, StoresTheRecordsAndLeavesEverythingElseFF) {
    FlashImage image{};  // all zero: the reader must set it to 0xFF itself
    RecordingFaults faults;
    EXPECT_TRUE(loadS19(image, GetParam().text, faults));
    EXPECT_TRUE(faults.messages.empty());

    // The expected image: blankImage, with each stored stretch copied in at its address.
    FlashImage expected = blankImage();
    for (const auto& [address, bytes] : GetParam().stored) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + address);
    }
    // Every address is compared, and ASSERT stops at the first difference so that one wrong
    // stretch does not report thousands of bytes.
    for (std::size_t address = 0; address < kFlashImageSize; ++address) {
        ASSERT_EQ(image[address], expected[address]) << "at address " << address;
    }
}

// The two data bytes of kGoodRecord.
const std::vector<std::uint8_t> kGoodRecordBytes{0xAA, 0xBB};

// The checksum is not checked here: a wrong one, a non-hex one, a missing one and one cut short
// all load. Reading stops at the first S9, even a bare S9, so nothing after it is looked at, and
// an S0 record is passed over up to the next separator. A record reaching past FFFFh is cut
// without a fault: four bytes at FFFEh keep only 01 and 02. SixtyFourDataBytes has the largest
// count, 43h = 67, that is 64 data bytes plus two address bytes and the checksum.
INSTANTIATE_TEST_SUITE_P(
    Files, ReaderLoad,
    ::testing::Values(
        LoadCase{"EmptyText", "", {}}, LoadCase{"OnlySeparators", "  \r\n\n\r   \r\n", {}},
        LoadCase{"OnlyEndRecord", "S9030000FC", {}},
        LoadCase{"NoEndRecordWithLineEnd", kGoodRecord, {{0x0010, kGoodRecordBytes}}},
        LoadCase{"NoEndRecordNoLineEnd", "S1050010AABB85", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"LowerCase", "s1050010aabb8d\r\ns9030000fc", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"MixedCaseDigits", "S1050010aAbB8d", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"RecordsWithoutSeparator",
                 "S1050010AABB85S1040020CC0FS9030000FC",
                 {{0x0010, kGoodRecordBytes}, {0x0020, {0xCC}}}},
        LoadCase{"SeparatorsBeforeEveryRecord",
                 "\n\n  \r\nS1050010AABB85 \r\n \n S1040020CC0F",
                 {{0x0010, kGoodRecordBytes}, {0x0020, {0xCC}}}},
        LoadCase{"WrongChecksumIsIgnored", "S1050010AABB00", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"NonHexChecksumIsIgnored", "S1050010AABBZZ", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"MissingChecksumAtEnd", "S1050010AABB", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"ChecksumCutAtEnd", "S1050010AABB8", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"AnythingAfterEndRecord",
                 "S1050010AABB85\r\nS9\r\nS5 garbage \t S1G1",
                 {{0x0010, kGoodRecordBytes}}},
        LoadCase{"HeadersAnywhere",
                 "S00F000068656C6C6F202020202000003C\r\nS1050010AABB85\r\nS0030000FC\r\n",
                 {{0x0010, kGoodRecordBytes}}},
        LoadCase{
            "HeaderEndsAtFirstSeparator", "S0anything-at-all S1050010AABB85", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"HeaderAtEnd", "S1050010AABB85\r\nS0xyz", {{0x0010, kGoodRecordBytes}}},
        LoadCase{"LaterRecordWins", "S106001011223383\r\nS1050011AABB84\r\n", {{0x0010, {0x11, 0xAA, 0xBB}}}},
        LoadCase{"AnyAddressOrder", "S1040020CC0F\r\nS1040000DD1E\r\n", {{0x0000, {0xDD}}, {0x0020, {0xCC}}}},
        LoadCase{"RangePastFFFFIsCut", "S107FFFE01020304F1\r\n", {{0xFFFE, {0x01, 0x02}}}},
        LoadCase{"SixtyFourDataBytes",
                 "S143E000" + std::string(128, '5') + "00",
                 {{0xE000, std::vector<std::uint8_t>(64, 0x55)}}},
        LoadCase{"OneDataByteAtFFFF", "S104FFFF42BB", {{0xFFFF, {0x42}}}}),
    [](const ::testing::TestParamInfo<LoadCase>& paramInfo) { return paramInfo.param.name; });

// The second record fails at its third byte, 0x20 + 2 = 0x22, yet its first two bytes are not
// stored either, so none of a faulty record's data reaches the image; the third record is never
// reached.
TEST(Reader, KeepsTheRecordsBeforeAFaultAndNothingOfTheFaultyOne) {
    FlashImage image{};
    RecordingFaults faults;
    EXPECT_FALSE(loadS19(image, "S1050010AABB85\r\nS1060020CCDD0G00\r\nS1040030EEDD\r\n", faults));

    FlashImage expected = blankImage();
    expected[0x10] = 0xAA;
    expected[0x11] = 0xBB;
    EXPECT_EQ(image, expected);
    EXPECT_EQ(faults.messages, std::vector<std::string>{"Wrong data in S19 file at address 0022h."});
}

// Here the reader opens the file itself; the header and S9 around the record give no data, and
// 0x12, just past the record, stays 0xFF.
TEST(Reader, ReadsTheFileGivenByName) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("board.s19");
    writeFile(fileName, "S0030000FC\r\nS1050010AABB85\r\nS9030000FC");
    FlashImage image{};
    RecordingFaults faults;

    EXPECT_TRUE(ReadS19File(image, fileName, faults));
    EXPECT_TRUE(faults.messages.empty());
    EXPECT_EQ(image[0x10], 0xAA);
    EXPECT_EQ(image[0x11], 0xBB);
    EXPECT_EQ(image[0x12], 0xFF);
}

TEST(Reader, ShowsTheFaultOfAFileGivenByName) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("board.s19");
    writeFile(fileName, "S1050010AABB85\r\n\r\nS105ZZ10AABB85");
    FlashImage image{};
    RecordingFaults faults;

    EXPECT_FALSE(ReadS19File(image, fileName, faults));
    EXPECT_EQ(faults.messages, std::vector<std::string>{"Wrong MSB address  at line 2."});
}

// A missing file and a folder both fail to open. The image is filled with 0x5A first: finding it
// unchanged shows the FileError comes before the image is set to 0xFF, and no fault is reported
// through faults.
TEST(Reader, FileThatCannotBeOpenedRaisesBeforeTouchingTheImage) {
    TemporaryFolder folder;
    for (const std::string& fileName : {folder.file("missing.s19"), folder.path().string()}) {
        SCOPED_TRACE(fileName);
        FlashImage image;
        image.fill(0x5A);
        RecordingFaults faults;
        try {
            ReadS19File(image, fileName, faults);
            ADD_FAILURE() << "no FileError";
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), ("Cannot open file " + fileName).c_str());
        }
        EXPECT_EQ(image, [] {
            FlashImage untouched;
            untouched.fill(0x5A);
            return untouched;
        }());
        EXPECT_TRUE(faults.messages.empty());
    }
}

// How a file reaches the reader: as a regular file, through a pipe that its writer closes once all is
// written, or through a pipe that its writer only closes once the reader has returned.
enum class Delivery { RegularFile, ClosedPipe, HeldOpenPipe };

// loads is what ReadS19File must return; when it is false, the one fault must be the size message.
struct SizeCase {
    std::string name;
    Delivery delivery;
    std::string text;
    bool loads;
};

void PrintTo(const SizeCase& sizeCase, std::ostream* out) {
    *out << sizeCase.name;
}

// A record at 0x0010, then spaces up to `size` bytes.
std::string recordPaddedTo(std::uint64_t size) {
    // The padding is spaces, which the reader passes over as separators, so a padded file loads
    // the record alone; size must not be less than the record's length.
    const std::string record = support::s1Record(0x0010, {0xAA, 0xBB});
    return record + std::string(static_cast<std::size_t>(size) - record.size(), ' ');
}

class ReaderFileSize : public ::testing::TestWithParam<SizeCase> {};

// The reader runs on its own thread so that a reader that waits for the end of a held pipe fails the
// test instead of hanging it.
TEST_P(ReaderFileSize, LoadsUpToTheLimitAndRefusesBeyondItWithoutWaitingForTheEnd) {
    TemporaryFolder folder;
    // Not const: for a pipe it becomes the pipe's path.
    std::string fileName = folder.file("board.s19");
    std::future<bool> loading;
    std::optional<FifoWriter> pipe;
    if (GetParam().delivery == Delivery::RegularFile) {
        writeFile(fileName, GetParam().text);
    } else {
        // The writer starts with the text; for HeldOpenPipe it stays open until pipe is destroyed
        // at the end of the test, after the reader has returned.
        pipe.emplace(fileName, GetParam().text);
        fileName = pipe->path();
        if (GetParam().delivery == Delivery::ClosedPipe) {
            // Lets the writer close the pipe once it has written everything, so the reader sees
            // the end of the file.
            pipe->release();
        }
    }
    FlashImage image{};
    RecordingFaults faults;
    // The image and faults are captured by reference and read only after get(), which waits for
    // the thread.
    loading = std::async(std::launch::async, [&] { return ReadS19File(image, fileName, faults); });
    // Thirty seconds bounds the wait: a reader that waits for a held pipe to end never gets ready,
    // and the test fails here.
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the reader waits for more than it needs";

    EXPECT_EQ(loading.get(), GetParam().loads);
    if (GetParam().loads) {
        EXPECT_TRUE(faults.messages.empty());
        EXPECT_EQ(image[0x10], 0xAA);
    } else {
        EXPECT_EQ(faults.messages, std::vector<std::string>{
                                       "The file " + fileName +
                                       " is larger than 1048576 bytes, more than an S19 file of the 64 KB "
                                       "flash image can be. Choose the S19 file to write."});
    }
}

// A whole file, header, one record and S9, with no line end after the S9.
const std::string kCompleteFile = "S0030000FC\r\n" + support::s1Record(0x0010, {0xAA, 0xBB}) + "S9030000FC";

// A regular file is refused by its size alone, so LargeFileWithEarlyEnd fails although its S9
// comes early. A pipe has no size to ask: PipeAtTheLimit loads only once the pipe's end shows that
// nothing follows, PipeOneByteOver must be refused as soon as a byte past the limit arrives though
// the writer still holds the pipe open, and a held pipe with a whole file loads at its S9 whatever
// comes after.
INSTANTIATE_TEST_SUITE_P(
    Limits, ReaderFileSize,
    ::testing::Values(
        SizeCase{"FileAtTheLimit", Delivery::RegularFile, recordPaddedTo(kMaxS19FileSize), true},
        SizeCase{"FileOneByteOver", Delivery::RegularFile, recordPaddedTo(kMaxS19FileSize + 1), false},
        // Refused by its size, even though its data would end early.
        SizeCase{"LargeFileWithEarlyEnd", Delivery::RegularFile,
                 kCompleteFile + std::string(kMaxS19FileSize, 'x'), false},
        // Only the end of the file tells that nothing follows the limit.
        SizeCase{"PipeAtTheLimit", Delivery::ClosedPipe, recordPaddedTo(kMaxS19FileSize), true},
        SizeCase{"PipeOneByteOver", Delivery::HeldOpenPipe, recordPaddedTo(kMaxS19FileSize + 1), false},
        SizeCase{"PipeWithCompleteFile", Delivery::HeldOpenPipe, kCompleteFile, true},
        SizeCase{"PipeWithCompleteFileAndMore", Delivery::HeldOpenPipe,
                 kCompleteFile + std::string(kMaxS19FileSize, 'x'), true}),
    [](const ::testing::TestParamInfo<SizeCase>& paramInfo) { return paramInfo.param.name; });

#ifndef _WIN32
// Windows has no endless device that a name opens.
TEST(Reader, StopsAtTheFirstFaultOfAnEndlessDevice) {
    FlashImage image{};
    RecordingFaults faults;
    // A zero byte is no separator: the first record type is already a fault.
    EXPECT_FALSE(ReadS19File(image, "/dev/zero", faults));
    // The image ends all 0xFF: the blank image is set up even though the first record fails.
    EXPECT_EQ(faults.messages, std::vector<std::string>{"Only S1 format is allowed in S19 file at line 1."});
    EXPECT_EQ(image, blankImage());
}

// The S9 record ends right at the limit, in a piece of the pipe that goes on past it: the load needs
// nothing beyond the S9 record, so what follows the limit does not count. (The pieces need a writer that
// waits until the reader has taken each one; the POSIX pipe's writer can tell.)
TEST(Reader, LoadsAPipeWhoseS9RecordComesBeforeTheLimitInAPieceThatCrossesIt) {
    TemporaryFolder folder;
    // The first piece ends 100 bytes before the limit; the second adds 90 spaces and the 10
    // characters of S9030000FC, so the S9 record ends exactly at the limit, and 16 KiB of x follow
    // in the same piece.
    FifoWriter pipe(folder.file("board.s19"), std::vector<std::string>{recordPaddedTo(kMaxS19FileSize - 100),
                                                                       std::string(90, ' ') + "S9030000FC" +
                                                                           std::string(16 * 1024, 'x')});
    FlashImage image{};
    RecordingFaults faults;
    // Run on its own thread for the same reason as in ReaderFileSize.
    auto loading = std::async(std::launch::async, [&] { return ReadS19File(image, pipe.path(), faults); });
    ASSERT_EQ(loading.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the reader waits for more than it needs";

    EXPECT_TRUE(loading.get());
    // The streamed message is only built when the check fails, that is when there is a message, so
    // front() has one to give.
    EXPECT_TRUE(faults.messages.empty()) << faults.messages.front();
    EXPECT_EQ(image[0x10], 0xAA);
}
#endif

}  // namespace
}  // namespace srec::test
