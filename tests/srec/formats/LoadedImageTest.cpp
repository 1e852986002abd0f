// SPDX-License-Identifier: MIT
// What a loaded image keeps of the bytes that a file gives more than once with different values, and
// the one warning that the command line prints of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageFileTestSupport.h"
#include "srec/ImageFile.h"

namespace srec::test {
namespace {

// One row of the table: the record text, every address that must be flagged as overwritten in
// ascending order, and the warning expected, or nullopt where no byte differs.
struct OverwriteCase {
    std::string name;
    std::string text;
    std::vector<std::uint32_t> overwritten;
    std::optional<std::string> warning;
};

// Google Test prints a parameter with this when a case fails, so a failure names its case rather
// than dumping the whole record text.
void PrintTo(const OverwriteCase& overwriteCase, std::ostream* out) {
    *out << overwriteCase.name;
}

class Overwrites : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(Overwrites, AreCountedOnceEachAndWarnedOfOnce) {
    const LoadedImage image = readSRecordText(GetParam().text, "board.s19");
    std::vector<std::uint32_t> overwritten;
    // Walking the addresses upward gives the flagged ones in ascending order, once each, which is
    // the order the expected lists are written in.
    for (std::uint32_t address = 0; address < kFlashImageSize; ++address) {
        if (image.overwritten[address]) {
            overwritten.push_back(address);
        }
    }
    EXPECT_EQ(overwritten, GetParam().overwritten);
    EXPECT_EQ(overwriteWarning(image), GetParam().warning);
}

// In OnlyTheDifferingBytesCount the first record gives 1, 2, 3, 4 at E000h to E003h and the second
// gives 2, 7, 4, 5 from E001h: E001h and E003h get their old values again and E004h is new, so
// only E002h, 3 then 7, is flagged. In TheFirstIsTheLowestAddress the C000h records come first in
// the text, yet the warning names 0005h.
INSTANTIATE_TEST_SUITE_P(
    Records, Overwrites,
    ::testing::Values(
        OverwriteCase{"NoneWhereRecordsMeet",
                      sRecord(1, 0x100, 2, {1, 2}) + "\n" + sRecord(1, 0x102, 2, {3}),
                      {},
                      std::nullopt},
        OverwriteCase{"NoneForTheSameValuesGivenAgain",
                      sRecord(1, 0x100, 2, {1, 2, 3}) + "\n" + sRecord(1, 0x101, 2, {2, 3}),
                      {},
                      std::nullopt},
        OverwriteCase{
            "OneByte",
            sRecord(1, 0x100, 2, {1, 2, 3}) + "\n" + sRecord(1, 0x101, 2, {9}),
            {0x101},
            "1 byte of the file is given more than once with different values (the first at 0101h); the "
            "last record wins"},
        OverwriteCase{
            "OnlyTheDifferingBytesCount",
            sRecord(1, 0xE000, 2, {1, 2, 3, 4}) + "\n" + sRecord(1, 0xE001, 2, {2, 7, 4, 5}),
            {0xE002},
            "1 byte of the file is given more than once with different values (the first at E002h); the "
            "last record wins"},
        OverwriteCase{
            "AByteGivenThreeTimesCountsOnce",
            sRecord(1, 0x10, 2, {1}) + "\n" + sRecord(1, 0x10, 2, {2}) + "\n" + sRecord(1, 0x10, 2, {1}),
            {0x10},
            "1 byte of the file is given more than once with different values (the first at 0010h); the "
            "last record wins"},
        OverwriteCase{
            "TheFirstIsTheLowestAddress",
            sRecord(1, 0xC000, 2, {1, 1}) + "\n" + sRecord(1, 0x0005, 2, {1}) + "\n" +
                sRecord(1, 0xC000, 2, {2, 2}) + "\n" + sRecord(1, 0x0005, 2, {2}),
            {0x0005, 0xC000, 0xC001},
            "3 bytes of the file are given more than once with different values (the first at 0005h); the "
            "last record wins"}),
    CaseName());

// The second Intel HEX data record changes 0x201 from 2 to 5 and the type 1 record ends the file,
// so exactly one byte is flagged and the image keeps the later value.
TEST(Overwrites, AreKeptByEveryRecordFormat) {
    const LoadedImage image = readIntelHexText(
        hexRecord(0, 0x200, {1, 2}) + "\n" + hexRecord(0, 0x201, {5}) + "\n" + hexRecord(1, 0), "board.hex");
    EXPECT_EQ(image.overwritten.count(), 1u);
    EXPECT_TRUE(image.overwritten[0x201]);
    EXPECT_TRUE(givesExactly(image, {{0x200, {1, 5}}}));
}

}  // namespace
}  // namespace srec::test
