// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SrecTestSupport.h"
#include "srec/S19Writer.h"

namespace srec::test {
namespace {

// Every output ends with this record and has no line end after it.
constexpr char kEndRecord[] = "S9030000FC";

// Checks the shape of a writer's output: `records` full records of 32 bytes at consecutive addresses
// from `start`, each 76 characters with CR LF, then the end record and nothing after it.
void expectFullRecords(const std::string& text, std::uint32_t start, std::size_t records) {
    // A full record is 76 characters: S1, 2 count digits, 4 address digits, 64 data digits, 2
    // checksum digits and CR LF; the end record adds 10, so 128 records make 128 * 76 + 10 = 9738.
    ASSERT_EQ(text.size(), records * 76 + 10);
    for (std::size_t record = 0; record < records; ++record) {
        const std::string line = text.substr(record * 76, 76);
        char address[5];
        // The 5-byte buffer holds four hex digits and the terminating NUL.
        std::snprintf(address, sizeof address, "%04X", static_cast<unsigned>(start + record * 32));
        // A count of 0x23 = 35 bytes covers the 2 address bytes, 32 data bytes and 1 checksum
        // byte.
        ASSERT_EQ(line.substr(0, 8), std::string("S123") + address) << "record " << record;
        ASSERT_EQ(line.substr(74), "\r\n") << "record " << record;
        // The first lowercase letter, CR or LF has to be the CR at position 74, so every hex digit
        // before it is uppercase and no line breaks early.
        ASSERT_EQ(line.find_first_of("abcdef\r\n"), 74u) << "record " << record;
    }
    EXPECT_EQ(text.substr(records * 76), kEndRecord);
}

struct GoldenCase {
    std::string name;
    bool blank;  // a blank image instead of the pattern
    std::uint16_t start;
    std::uint16_t length;
};

void PrintTo(const GoldenCase& goldenCase, std::ostream* out) {
    *out << goldenCase.name;
}

class WriterGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(WriterGolden, WritesExactlyTheGoldenFile) {
    const GoldenCase& golden = GetParam();
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    WriteS19File(golden.blank ? blankImage() : patternImage(), fileName, golden.start, golden.length);
    // The golden file must match byte for byte, line ends included.
    EXPECT_EQ(readFile(fileName), readFile(goldenFile(golden.name + ".s19")));
}

INSTANTIATE_TEST_SUITE_P(Files, WriterGolden,
                         ::testing::Values(GoldenCase{"sector1", false, 0xE000, 4096},
                                           GoldenCase{"device10k-both-sectors", false, 0xD800, 2048 + 4096},
                                           GoldenCase{"blank-range", true, 0xE000, 256},
                                           GoldenCase{"short-last-record", false, 0xFFD0, 64}),
                         [](const ::testing::TestParamInfo<GoldenCase>& paramInfo) {
                             std::string name = paramInfo.param.name;
                             // Test names may hold only letters, digits and underscores, so
                             // hyphens are dropped: device10k-both-sectors becomes
                             // device10kbothsectors.
                             std::erase(name, '-');
                             return name;
                         });

TEST(Writer, SectorOneAloneIs128RecordsIn9738Bytes) {
    const std::string text = formatS19(patternImage(), 0xE000, 4096);
    expectFullRecords(text, 0xE000, 128);
    EXPECT_EQ(text.size(), 9738u);
    EXPECT_EQ(text.back(), 'C');
    // The last record starts at 0xE000 + 127 * 32 = 0xEFE0.
    EXPECT_EQ(text.substr(127 * 76, 8), "S123EFE0");
}

TEST(Writer, BothSectorsOfA60KDeviceAre1792Records) {
    const std::string text = formatS19(patternImage(), 0x1000, 53248 + 4096);
    expectFullRecords(text, 0x1000, 1792);
    // 57344 / 32 = 1792 records, and the last starts at 0x1000 + 1791 * 32 = 0xEFE0.
    EXPECT_EQ(text.substr(1791 * 76, 8), "S123EFE0");
}

TEST(Writer, BothSectorsOfA10KDeviceAre192Records) {
    // 6144 / 32 = 192 records.
    expectFullRecords(formatS19(patternImage(), 0xD800, 2048 + 4096), 0xD800, 192);
}

TEST(Writer, BlankBytesAreWrittenWithTheirChecksums) {
    const std::string text = formatS19(blankImage(), 0xE000, 64);
    const std::string ff32(64, 'F');
    // The two checksums differ only through the address: 0x23 + 0xE0 + 0x00 + 32 * 0xFF = 0x20E3
    // gives 0x1C, and with 0x20 as the low address byte the sum is 0x2103, which gives 0xFC.
    EXPECT_EQ(text, "S123E000" + ff32 + "1C\r\nS123E020" + ff32 + "FC\r\n" + kEndRecord);
}

TEST(Writer, ChecksumIsTheComplementOfTheByteSum) {
    FlashImage image = blankImage();
    image[0x12AB] = 0x01;
    image[0x12AC] = 0xFE;
    // 0x23 + 0x12 + 0xAB + 0x01 + 0xFE + 30 * 0xFF = 0x1FC1, whose low byte 0xC1 complements to 0x3E.
    EXPECT_EQ(formatS19(image, 0x12AB, 32), "S12312AB01FE" + std::string(60, 'F') + "3E\r\n" + kEndRecord);
}

struct LengthCase {
    std::string name;
    std::uint16_t start;
    std::size_t length;
    std::vector<std::string> recordHeads;  // the first eight characters of each record, in order
};

void PrintTo(const LengthCase& lengthCase, std::ostream* out) {
    *out << lengthCase.name;
}

class WriterLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(WriterLength, WritesOnlyTheRecordsThatFit) {
    const std::string text = formatS19(patternImage(), GetParam().start, GetParam().length);
    std::vector<std::string> heads;
    // The end record's 10 characters fail position + 10 < size, so the loop stops there, and a
    // text that is only the end record yields no heads.
    for (std::size_t position = 0; position + 10 < text.size(); position = text.find("\r\n", position) + 2) {
        heads.push_back(text.substr(position, 8));
    }
    EXPECT_EQ(heads, GetParam().recordHeads);
    // Either records come before the end record, joined to it by CR LF, or the end record is all
    // there is.
    EXPECT_TRUE(text.ends_with(std::string("\r\n") + kEndRecord) || text == kEndRecord);
}

// Only whole 32-byte records within the length are written, so 63 gives one record; a shorter
// record appears only where the image ends, and only if the length covers all of it: at 0xFFF0, 16
// bytes give count 0x13. LongestLength is 0xFFFF = 2047 * 32 + 31, so 2047 records are written and
// the last 31 bytes are left out.
INSTANTIATE_TEST_SUITE_P(
    Rules, WriterLength,
    ::testing::Values(LengthCase{"Zero", 0x1000, 0, {}}, LengthCase{"BelowOneRecord", 0x1000, 31, {}},
                      LengthCase{"OneRecord", 0x1000, 32, {"S1231000"}},
                      LengthCase{"PartOfASecondRecordIsLeftOut", 0x1000, 63, {"S1231000"}},
                      LengthCase{"TwoRecords", 0x1000, 64, {"S1231000", "S1231020"}},
                      LengthCase{"ShortLastRecordWhereTheImageEnds", 0xFFD0, 64, {"S123FFD0", "S113FFF0"}},
                      LengthCase{"ShortRecordBeyondTheLength", 0xFFF0, 8, {}},
                      LengthCase{"ShortRecordWithinTheLength", 0xFFF0, 16, {"S113FFF0"}},
                      LengthCase{"LongestLength", 0x0000, 0xFFFF,
                                 [] {
                                     std::vector<std::string> heads;
                                     char head[9];
                                     for (unsigned address = 0; address < 0xFFE0; address += 32) {
                                         std::snprintf(head, sizeof head, "S123%04X", address);
                                         heads.emplace_back(head);
                                     }
                                     return heads;
                                 }()}),
    [](const ::testing::TestParamInfo<LengthCase>& paramInfo) { return paramInfo.param.name; });

// The old file is far longer than the 9738 bytes saved, so any tail not cut off would show in the
// comparison.
TEST(Writer, ReplacesALongerFileCompletely) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    writeFile(fileName, std::string(100000, 'x'));
    WriteS19File(patternImage(), fileName, 0xE000, 4096);
    EXPECT_EQ(readFile(fileName), formatS19(patternImage(), 0xE000, 4096));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"saved.s19"});
}

}  // namespace
}  // namespace srec::test
