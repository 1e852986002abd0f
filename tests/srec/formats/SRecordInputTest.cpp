// SPDX-License-Identifier: MIT
// The S-record rules of the command line's image reader: which records load, and the fault, with its
// line, for each record that breaks a rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFileTestSupport.h"
#include "srec/ImageFile.h"

namespace srec::test {
namespace {

// A header with three text bytes, put before the data records of many cases below.
const std::string kHeader = sRecord(0, 0, 2, {'h', 'd', 'r'});
// An S9 end record with no data; it ends the text, and what follows it is not read, as
// NothingAfterTheEndRecordIsRead shows.
const std::string kEnd = sRecord(9, 0, 2);

// The stretches, each a first address and its bytes, that the image must give and nothing besides,
// as RecordWithoutDataGivesNothing checks with an empty list.
struct LoadCase {
    std::string name;
    std::string text;
    std::vector<Stretch> given;
};

void PrintTo(const LoadCase& loadCase, std::ostream* out) {
    *out << loadCase.name;
}

class SRecordLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SRecordLoad, GivesExactlyTheRecordsData) {
    // The file name does not change what loads; the fault tests below show it is what a fault
    // names.
    const LoadedImage image = readSRecordText(GetParam().text, "board.s19");
    EXPECT_TRUE(givesExactly(image, GetParam().given));
}

// LaterRecordWins: 1, 2, 3 at 0x100 and then 9 at 0x101 leave 1, 9, 3. CountRecordsMatch: the S5
// record comes after two data records and says 2, the S6 after three and says 3, so data records
// of the S1, S2 and S3 types all count. EmptyText and a text with no S9 record still load without
// a fault.
INSTANTIATE_TEST_SUITE_P(
    Records, SRecordLoad,
    ::testing::Values(
        LoadCase{"HeaderDataEnd",
                 kHeader + "\n" + sRecord(1, 0xE000, 2, {1, 2, 3}) + "\n" + kEnd + "\n",
                 {{0xE000, {1, 2, 3}}}},
        LoadCase{"CrLfBlankLinesAndTrailingSpace",
                 "\r\n" + sRecord(1, 0x10, 2, {0xAA}) + " \t\r\n\r\n" + sRecord(1, 0x20, 2, {0xBB}) + "\r\n" +
                     kEnd,
                 {{0x10, {0xAA}}, {0x20, {0xBB}}}},
        LoadCase{"LowerCase", "s1040030ab20\ns9030000fc", {{0x30, {0xAB}}}},
        LoadCase{"S2UpToTheLastAddress",
                 sRecord(2, 0x00FFFE, 3, {7, 8}) + "\n" + sRecord(8, 0, 3),
                 {{0xFFFE, {7, 8}}}},
        LoadCase{"S3", sRecord(3, 0x00001234, 4, {9}) + "\n" + sRecord(7, 0, 4), {{0x1234, {9}}}},
        LoadCase{"S1UpToTheLastAddress", sRecord(1, 0xFFFF, 2, {0x5A}) + "\n" + kEnd, {{0xFFFF, {0x5A}}}},
        LoadCase{"LaterRecordWins",
                 sRecord(1, 0x100, 2, {1, 2, 3}) + "\n" + sRecord(1, 0x101, 2, {9}) + "\n" + kEnd,
                 {{0x100, {1, 9, 3}}}},
        LoadCase{"RecordWithoutDataGivesNothing", sRecord(1, 0x100, 2) + "\n" + kEnd, {}},
        LoadCase{"CountRecordsMatch",
                 kHeader + "\n" + sRecord(1, 0, 2, {1}) + "\n" + sRecord(2, 1, 3, {2}) + "\n" +
                     sRecord(5, 2, 2) + "\n" + sRecord(3, 2, 4, {3}) + "\n" + sRecord(6, 3, 3) + "\n" + kEnd,
                 {{0, {1, 2, 3}}}},
        LoadCase{"EndOfTextWithoutEndRecord", kHeader + "\n" + sRecord(1, 0, 2, {1}) + "\n\n", {{0, {1}}}},
        LoadCase{"EmptyText", "", {}},
        LoadCase{"HeaderAfterData", sRecord(1, 0, 2, {1}) + "\n" + kHeader + "\n" + kEnd, {{0, {1}}}},
        LoadCase{"NothingAfterTheEndRecordIsRead",
                 sRecord(1, 0, 2, {1}) + "\n" + kEnd + "\nnot a record\n" + sRecord(1, 1, 2, {2}),
                 {{0, {1}}}}),
    CaseName());

// The FaultCase rows carry the text, the line the fault must name and a piece of the message, a
// shorter piece where only the kind of fault matters.
class SRecordFault : public ::testing::TestWithParam<FaultCase> {};

// The lambda runs the read inside failsWith, which needs it to fail naming board.s19, the case's
// line and the problem.
TEST_P(SRecordFault, NamesTheFileTheLineAndTheProblem) {
    EXPECT_TRUE(failsWith([] { readSRecordText(GetParam().text, "board.s19"); }, "board.s19", GetParam().line,
                          GetParam().problem));
}

// A good S1 record, two bytes at 0x10, that the fault cases put before or around the faulty
// record.
const std::string kData = sRecord(1, 0x10, 2, {1, 2});
// A record that does not begin with S and a type digit is named by its first two characters.
const std::string kNotAnSRecord =
    "this is not an S-record: a record begins with S and a type digit 0 to 3 or 5 to 9, not with ";

INSTANTIATE_TEST_SUITE_P(
    Rules, SRecordFault,
    ::testing::Values(
        FaultCase{"WrongChecksum", kHeader + "\n" + kData + "\n" + withWrongChecksum(kData) + "\n" + kEnd, 3,
                  "the checksum is 0x"},
        FaultCase{"WrongChecksumOfAHeader", withWrongChecksum(kHeader) + "\n" + kEnd, 1, "the checksum"},
        FaultCase{"WrongChecksumOfTheEndRecord", kData + "\n" + withWrongChecksum(kEnd), 2, "the checksum"},
        FaultCase{"ByteCountTooLarge", "S1060010010204\n" + kEnd, 1, "the byte count says 6 bytes follow"},
        FaultCase{"ByteCountTooSmall", "S104001001020A\n" + kEnd, 1, "the byte count says 4 bytes follow"},
        FaultCase{"OddNumberOfDigits", kData + "0\n" + kEnd, 1, "odd number of hexadecimal digits"},
        FaultCase{"NotAHexDigit", "S1050010G10204\n" + kEnd, 1,
                  "character 9 ('G') is not a hexadecimal digit"},
        FaultCase{"SpaceInsideARecord", "S105 0010010204\n", 1, "character 5 (' ')"},
        FaultCase{"ReservedTypeS4", kData + "\nS4030000FC\n" + kEnd, 2,
                  kNotAnSRecord + "\"S4\". Check that this is an S-record file"},
        FaultCase{"ReservedTypeS4LowerCase", "s4030000FC\n", 1, kNotAnSRecord + "\"s4\""},
        FaultCase{"LetterForTheTypeDigit", "SX030000FC\n", 1, kNotAnSRecord + "\"SX\""},
        FaultCase{"IntelHexLine", hexRecord(0, 0, {1}) + "\n", 1, kNotAnSRecord + "\":0\""},
        FaultCase{"TypeDigitOnly", "S\n", 1, kNotAnSRecord + "\"S\""},
        FaultCase{"NoByteCount", "S1\n", 1, "no byte count"},
        FaultCase{"S1PastTheLastAddress",
                  sRecord(1, 0xFFF8, 2, std::vector<std::uint8_t>(9, 0)) + "\n" + kEnd, 1,
                  "the 9 data bytes at address 0xFFF8 do not all lie below 0x10000"},
        FaultCase{"S2AboveTheAddressSpace", kData + "\n" + sRecord(2, 0x010000, 3, {1}) + "\n" + kEnd, 2,
                  "at address 0x10000 do not all lie below 0x10000"},
        FaultCase{"S3PastTheLastAddress", sRecord(3, 0x0000FFFF, 4, {1, 2}) + "\n" + sRecord(7, 0, 4), 1,
                  "at address 0xFFFF"},
        FaultCase{"S3HighAddress", sRecord(3, 0x08000000, 4, {1}) + "\n" + sRecord(7, 0, 4), 1,
                  "at address 0x8000000"},
        FaultCase{"S5CountTooHigh", kData + "\n" + sRecord(5, 2, 2) + "\n" + kEnd, 2,
                  "the count record says 2 data records, but 1 come before it"},
        FaultCase{"S6CountTooLow", kData + "\n" + kData + "\n" + sRecord(6, 1, 3) + "\n" + kEnd, 3,
                  "the count record says 1 data records, but 2"},
        FaultCase{"S5WithAThreeByteCount", kData + "\n" + sRecord(5, 1, 3) + "\n" + kEnd, 2,
                  "an S5 record cannot have the byte count 4"},
        FaultCase{"S9WithData", sRecord(9, 0, 2, {1}), 1, "an S9 record cannot have the byte count 4"},
        FaultCase{"BlankLinesAreCounted", "\n\r\n" + kData + "\n\n" + withWrongChecksum(kData) + "\n" + kEnd,
                  5, "the checksum"},
        FaultCase{"LineLongerThanAnyRecord", kData + "\n" + std::string(600, '0') + "\n" + kEnd, 2,
                  "longer than any record"}),
    CaseName());

// An S2 record whose byte count leaves no room for its three address bytes: the type digit is not in
// the checksum, so an S1 frame with its type changed has a right checksum and only this rule fails.
TEST(SRecordRules, AByteCountTooSmallForTheAddressIsAFault) {
    // A record with no data, so its byte count, 3, holds only two address bytes and the checksum.
    std::string record = sRecord(1, 0x0010, 2);
    // Character 0 is the S, character 1 the type digit.
    record[1] = '2';
    EXPECT_TRUE(failsWith([&] { readSRecordText(record + "\n" + kEnd, "short.s19"); }, "short.s19", 1,
                          "an S2 record cannot have the byte count 3"));
}

// The message ends with what the user can do about it.
TEST(SRecordRules, AFaultSaysWhatToDo) {
    // The checksum fault only serves to reach a message; the text checked is its closing advice.
    EXPECT_TRUE(failsWith([] { readSRecordText(withWrongChecksum(kData) + "\n" + kEnd, "board.s19"); },
                          "board.s19", 1, "edited by hand: make it again from its source."));
}

}  // namespace
}  // namespace srec::test
