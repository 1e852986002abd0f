// SPDX-License-Identifier: MIT
// Checks the reader and the writer against an independent S-record implementation: the srec_cat and
// srec_cmp tools of the srecord package.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "SrecTestSupport.h"
#include "srec/S19Reader.h"
#include "srec/S19Writer.h"
#include "support/SrecCatTool.h"

namespace srec::test {
namespace {

using support::hexNumber;
using support::quoted;
using support::randomBytes;
using support::runTool;

// The text without its S5 count records, which the reader treats as a record type fault.
std::string withoutCountRecords(const std::string& text) {
    std::istringstream lines(text);
    std::string result;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("S5")) {
            result += line + "\n";
        }
    }
    return result;
}

class SrecCatRecords : public ::testing::TestWithParam<int> {};

// srec_cat writes S1 records of the given number of data bytes, with an S0 header; the reader loads
// them into the image that srec_cat's own conversion to binary (filled with 0xFF) shows.
TEST_P(SrecCatRecords, LoadIntoTheImageThatSrecCatShows) {
    TemporaryFolder folder;
    // Two ranges: one with an odd start in the middle, one that runs up to the last address 0xFFFF.
    writeFile(folder.file("low.bin"), randomBytes(700, 1));
    writeFile(folder.file("high.bin"), randomBytes(0x2000, 2));
    ASSERT_EQ(runTool(VONDREL_SREC_CAT,
                      quoted(folder.file("low.bin")) + " -binary -offset 0x0123 " +
                          quoted(folder.file("high.bin")) + " -binary -offset 0xE000 -o " +
                          quoted(folder.file("written.s19")) +
                          " -motorola -address-length=2 -output-block-size=" + std::to_string(GetParam())),
              0);
    const std::string written = readFile(folder.file("written.s19"));
    ASSERT_TRUE(written.starts_with("S0"));
    char recordStart[8];
    std::snprintf(recordStart, sizeof recordStart, "\nS1%02X", static_cast<unsigned>(GetParam() + 3));
    ASSERT_NE(written.find(recordStart), std::string::npos) << "no record of " << GetParam() << " data bytes";
    writeFile(folder.file("records.s19"), withoutCountRecords(written));

    ASSERT_EQ(
        runTool(VONDREL_SREC_CAT, quoted(folder.file("records.s19")) + " -fill 0xFF 0x0000 0x10000 -o " +
                                      quoted(folder.file("image.bin")) + " -binary"),
        0);
    const std::string expected = readFile(folder.file("image.bin"));
    ASSERT_EQ(expected.size(), kFlashImageSize);

    FlashImage image{};
    RecordingFaults faults;
    ASSERT_TRUE(ReadS19File(image, folder.file("records.s19"), faults));
    EXPECT_TRUE(faults.messages.empty());
    EXPECT_EQ(std::string(image.begin(), image.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(DataBytesPerRecord, SrecCatRecords, ::testing::Range(1, 65));

struct SavedRange {
    std::string name;
    std::uint16_t start;
    std::uint16_t length;
};

void PrintTo(const SavedRange& range, std::ostream* out) {
    *out << range.name;
}

class SrecCatChecksWriter : public ::testing::TestWithParam<SavedRange> {};

// The writer's files pass srec_cat with its checksum checks, and srec_cmp finds them equal to the
// saved bytes.
TEST_P(SrecCatChecksWriter, AcceptsTheFileAndFindsTheSavedBytes) {
    const SavedRange& range = GetParam();
    TemporaryFolder folder;
    FlashImage image{};
    const std::string bytes = randomBytes(kFlashImageSize, range.start);
    std::copy(bytes.begin(), bytes.end(), image.begin());
    WriteS19File(image, folder.file("saved.s19"), range.start, range.length);
    const std::size_t end = std::min<std::size_t>(range.start + range.length, kFlashImageSize);
    writeFile(folder.file("range.bin"), bytes.substr(range.start, end - range.start));

    EXPECT_EQ(runTool(VONDREL_SREC_CAT, quoted(folder.file("saved.s19")) + " -o " +
                                            quoted(folder.file("check.bin")) + " -binary"),
              0);
    EXPECT_EQ(
        runTool(VONDREL_SREC_CMP, quoted(folder.file("saved.s19")) + " " + quoted(folder.file("range.bin")) +
                                      " -binary -offset " + hexNumber(range.start)),
        0);
}

INSTANTIATE_TEST_SUITE_P(Ranges, SrecCatChecksWriter,
                         ::testing::Values(SavedRange{"Sector1", 0xE000, 4096},
                                           SavedRange{"BothSectors10K", 0xD800, 2048 + 4096},
                                           SavedRange{"BothSectors60K", 0x1000, 53248 + 4096},
                                           SavedRange{"EndOfTheImage", 0xFFD0, 64}),
                         [](const ::testing::TestParamInfo<SavedRange>& paramInfo) {
                             return paramInfo.param.name;
                         });

// The oracle itself: a file with one wrong checksum is refused, and a changed byte makes srec_cmp
// report a difference, so the checks above can fail.
TEST(SrecCatOracle, RefusesAWrongChecksumAndSeesAChangedByte) {
    TemporaryFolder folder;
    const FlashImage image = patternImage();
    std::string text = formatS19(image, 0xE000, 64);
    const std::size_t checksum = text.find("\r\n") - 2;
    text[checksum] = text[checksum] == '0' ? '1' : '0';
    writeFile(folder.file("wrong-checksum.s19"), text);
    EXPECT_NE(runTool(VONDREL_SREC_CAT, quoted(folder.file("wrong-checksum.s19")) + " -o " +
                                            quoted(folder.file("check.bin")) + " -binary"),
              0);

    WriteS19File(image, folder.file("saved.s19"), 0xE000, 64);
    std::string changed(image.begin() + 0xE000, image.begin() + 0xE040);
    changed[17] = static_cast<char>(changed[17] ^ 1);
    writeFile(folder.file("changed.bin"), changed);
    EXPECT_NE(runTool(VONDREL_SREC_CMP, quoted(folder.file("saved.s19")) + " " +
                                            quoted(folder.file("changed.bin")) + " -binary -offset 0xE000"),
              0);
}

}  // namespace
}  // namespace srec::test
