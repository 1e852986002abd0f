// SPDX-License-Identifier: MIT
// The Intel HEX rules of the command line's image reader: data at the base that the address records
// set, and the fault, with its line, for each record that breaks a rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFileTestSupport.h"
#include "srec/ImageFile.h"

namespace srec::test {
namespace {

// Intel HEX record type codes as the format numbers them; the tests pass them to hexRecord, and
// UnknownType builds type 6 directly because no name here covers it.
enum : unsigned { kData = 0, kEndOfFile = 1, kSegment = 2, kStartSegment = 3, kLinear = 4, kStartLinear = 5 };

// The end-of-file record with offset 0 and no data, built without a line end; cases that follow it
// with a line add "\n" themselves, and several texts end right after it.
const std::string kEnd = hexRecord(kEndOfFile, 0);

// A text that must load, with the stretches it gives; givesExactly expects 0xFF and not given at
// every other address.
struct LoadCase {
    std::string name;
    std::string text;
    std::vector<Stretch> given;
};

// Lets Google Test print a case by its name instead of dumping the members.
void PrintTo(const LoadCase& loadCase, std::ostream* out) {
    *out << loadCase.name;
}

class IntelHexLoad : public ::testing::TestWithParam<LoadCase> {};

// The text is read from memory, not from a file, so these cases cover the record rules alone, not
// the extension or the size limits.
TEST_P(IntelHexLoad, GivesExactlyTheDataRecordsBytes) {
    const LoadedImage image = readIntelHexText(GetParam().text, "board.hex");
    EXPECT_TRUE(givesExactly(image, GetParam().given));
}

// Worked bases: in SegmentBase the segment 0x0FFF times 16 gives 0xFFF0, plus offset 0x000E gives
// 0xFFFE, so 4 and 5 fill the last two addresses. BaseSetBackToZero puts 1 at 0x1000 and then,
// after the linear record of 0, puts 2 at 0. A base beyond the space is no fault while no data
// record uses it.
INSTANTIATE_TEST_SUITE_P(
    Records, IntelHexLoad,
    ::testing::Values(
        LoadCase{
            "DataAndEnd", hexRecord(kData, 0xE000, {1, 2, 3}) + "\n" + kEnd + "\n", {{0xE000, {1, 2, 3}}}},
        LoadCase{"CrLfBlankLinesTrailingSpace",
                 "\r\n" + hexRecord(kData, 0x10, {0xAA}) + " \r\n\r\n" + hexRecord(kData, 0x20, {0xBB}) +
                     "\r\n" + kEnd,
                 {{0x10, {0xAA}}, {0x20, {0xBB}}}},
        LoadCase{"LowerCaseDigits", ":01300a00bc09\n:00000001ff", {{0x300A, {0xBC}}}},
        LoadCase{"UpToTheLastAddress", hexRecord(kData, 0xFFFE, {7, 8}) + "\n" + kEnd, {{0xFFFE, {7, 8}}}},
        LoadCase{"SegmentBase",
                 hexRecord(kSegment, 0, {0x0F, 0xFF}) + "\n" + hexRecord(kData, 0x000E, {4, 5}) + "\n" + kEnd,
                 {{0xFFFE, {4, 5}}}},
        LoadCase{"LinearBaseZero",
                 hexRecord(kLinear, 0, {0, 0}) + "\n" + hexRecord(kData, 0x40, {6}) + "\n" + kEnd,
                 {{0x40, {6}}}},
        LoadCase{"BaseBeyondTheAddressSpaceWithoutData",
                 hexRecord(kData, 0x40, {6}) + "\n" + hexRecord(kLinear, 0, {0, 1}) + "\n" + kEnd,
                 {{0x40, {6}}}},
        LoadCase{"BaseSetBackToZero",
                 hexRecord(kSegment, 0, {0x01, 0x00}) + "\n" + hexRecord(kData, 0, {1}) + "\n" +
                     hexRecord(kLinear, 0, {0, 0}) + "\n" + hexRecord(kData, 0, {2}) + "\n" + kEnd,
                 {{0, {2}}, {0x1000, {1}}}},
        LoadCase{"StartAddressesAreNotData",
                 hexRecord(kStartSegment, 0, {0, 0, 1, 0}) + "\n" +
                     hexRecord(kStartLinear, 0, {0, 0, 0x20, 0}) + "\n" + hexRecord(kData, 0x100, {3}) +
                     "\n" + kEnd,
                 {{0x100, {3}}}},
        LoadCase{"LaterRecordWins",
                 hexRecord(kData, 0x100, {1, 2, 3}) + "\n" + hexRecord(kData, 0x101, {9}) + "\n" + kEnd,
                 {{0x100, {1, 9, 3}}}},
        LoadCase{"NothingAfterTheEndIsRead",
                 hexRecord(kData, 0, {1}) + "\n" + kEnd + "\nnot a record\n" + hexRecord(kData, 1, {2}),
                 {{0, {1}}}}),
    CaseName());

class IntelHexFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(IntelHexFault, NamesTheFileTheLineAndTheProblem) {
    // The lambda captures nothing, because GetParam is a static member of the parameter interface.
    EXPECT_TRUE(failsWith([] { readIntelHexText(GetParam().text, "board.hex"); }, "board.hex",
                          GetParam().line, GetParam().problem));
}

// Two bytes at 0x10. Fault cases repeat it, append a digit to it or change its checksum, so that
// only one thing is wrong in each.
const std::string kSomeData = hexRecord(kData, 0x10, {1, 2});

INSTANTIATE_TEST_SUITE_P(
    Rules, IntelHexFault,
    ::testing::Values(
        FaultCase{"WrongChecksum", kSomeData + "\n" + withWrongChecksum(kSomeData) + "\n" + kEnd, 2,
                  "the checksum is 0x"},
        FaultCase{"WrongChecksumOfTheEnd", kSomeData + "\n" + withWrongChecksum(kEnd), 2, "the checksum"},
        FaultCase{"ByteCountTooLarge", ":03001000010200\n" + kEnd, 1,
                  "the byte count says 3 bytes follow, the record has 2"},
        FaultCase{"ByteCountTooSmall", ":0100100001020000\n" + kEnd, 1,
                  "the byte count says 1 bytes follow, the record has 3"},
        FaultCase{"NoColon", "0200100001020B\n" + kEnd, 1, "not an Intel HEX record"},
        FaultCase{"SRecordLine", "S1040030AB20\n", 1, "not an Intel HEX record"},
        FaultCase{"ShorterThanAFrame", ":00000001\n", 1, "shorter than a byte count"},
        FaultCase{"OddNumberOfDigits", kSomeData + "0\n" + kEnd, 1, "odd number of hexadecimal digits"},
        FaultCase{"NotAHexDigit", ":02001000X10204\n" + kEnd, 1,
                  "character 10 ('X') is not a hexadecimal digit"},
        FaultCase{"UnknownType", kSomeData + "\n" + hexRecord(6, 0) + "\n" + kEnd, 2, "the record type 06"},
        FaultCase{"EndWithData", hexRecord(kEndOfFile, 0, {1}), 1, "type 01 must carry 0 data bytes, not 1"},
        FaultCase{"SegmentOfOneByte", hexRecord(kSegment, 0, {1}) + "\n" + kEnd, 1, "type 02 must carry 2"},
        FaultCase{"LinearOfThreeBytes", hexRecord(kLinear, 0, {0, 0, 0}) + "\n" + kEnd, 1,
                  "type 04 must carry 2"},
        FaultCase{"StartSegmentOfTwoBytes", hexRecord(kStartSegment, 0, {0, 0}) + "\n" + kEnd, 1,
                  "type 03 must carry 4"},
        FaultCase{"StartLinearOfFiveBytes", hexRecord(kStartLinear, 0, {0, 0, 0, 0, 0}) + "\n" + kEnd, 1,
                  "type 05 must carry 4"},
        FaultCase{"DataPastTheLastAddress",
                  hexRecord(kData, 0xFFF8, std::vector<std::uint8_t>(9, 0)) + "\n" + kEnd, 1,
                  "the 9 data bytes at address 0xFFF8 do not all lie below 0x10000"},
        FaultCase{"DataAboveALinearBase",
                  hexRecord(kLinear, 0, {0, 1}) + "\n" + hexRecord(kData, 0, {1}) + "\n" + kEnd, 2,
                  "at address 0x10000"},
        FaultCase{"DataAboveASegmentBase",
                  hexRecord(kSegment, 0, {0x0F, 0xFF}) + "\n" + hexRecord(kData, 0x0010, {1}) + "\n" + kEnd,
                  2, "at address 0x10000"},
        FaultCase{
            "SegmentBaseRunsPastTheEnd",
            hexRecord(kSegment, 0, {0x0F, 0xFF}) + "\n" + hexRecord(kData, 0x000F, {1, 2}) + "\n" + kEnd, 2,
            "the 2 data bytes at address 0xFFFF"},
        FaultCase{"NoEndRecord", kSomeData + "\n" + kSomeData + "\n", 2, "without an end-of-file record"},
        FaultCase{"EmptyText", "", 0, "without an end-of-file record"},
        FaultCase{"BlankLinesAreCounted", "\n\n" + kSomeData + "\n\n" + withWrongChecksum(kSomeData), 5,
                  "the checksum"},
        FaultCase{"LineLongerThanAnyRecord", ":" + std::string(600, '0') + "\n" + kEnd, 1,
                  "longer than any record"}),
    CaseName());

}  // namespace
}  // namespace srec::test
