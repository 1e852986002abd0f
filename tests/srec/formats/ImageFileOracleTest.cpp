// SPDX-License-Identifier: MIT
// The image file readers against srecord's srec_cat: files that srec_cat makes from a random image, in
// each format and its variants, load to the bytes that srec_cat itself reads from them and give
// exactly the addresses of the image; a file that srec_cat refuses for a checksum, the reader refuses
// at that line.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ImageFileTestSupport.h"
#include "SrecTestSupport.h"
#include "srec/ImageFile.h"
#include "support/SrecCatTool.h"

namespace srec::test {
namespace {

using support::hexNumber;
using support::quoted;
using support::randomBytes;
using support::runTool;

// Ranges with holes between them, odd starts and lengths, and one that runs up to 0xFFFF.
const std::vector<AddressRange> kRanges{
    {0x0000, 0x0123}, {0x0401, 0x0FFF}, {0xC000, 0x2000}, {0xFF00, 0x0100}};

// Writes each range's random bytes as a binary file in `folder`; returns the stretches and the
// srec_cat arguments that read them at their addresses.
std::vector<Stretch> writeRandomRanges(const TemporaryFolder& folder, std::string& inputs) {
    std::vector<Stretch> stretches;
    for (std::size_t index = 0; index < kRanges.size(); ++index) {
        const std::string bytes = randomBytes(kRanges[index].length, static_cast<unsigned>(index + 7));
        const std::string name = folder.file("range" + std::to_string(index) + ".bin");
        writeFile(name, bytes);
        inputs += quoted(name) + " -binary -offset " + hexNumber(kRanges[index].start) + " ";
        stretches.push_back({kRanges[index].start, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    return stretches;
}

struct OracleCase {
    std::string name;
    std::string fileName;
    std::string outputArguments;
    // A record that the case is about, which the file must hold.
    std::string record;
};

void PrintTo(const OracleCase& oracleCase, std::ostream* out) {
    *out << oracleCase.name;
}

class ImageFileOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(ImageFileOracle, LoadsWhatSrecCatWrote) {
    TemporaryFolder folder;
    std::string inputs;
    const std::vector<Stretch> stretches = writeRandomRanges(folder, inputs);
    const std::string file = folder.file(GetParam().fileName);
    ASSERT_EQ(runTool(VONDREL_SREC_CAT, inputs + "-o " + quoted(file) + " " + GetParam().outputArguments), 0);
    ASSERT_NE(readFile(file).find(GetParam().record), std::string::npos) << "no " << GetParam().record;

    const LoadedImage image = loadImageFile(file);
    EXPECT_TRUE(givesExactly(image, stretches));

    // srec_cat's own reading of the file, with every address it does not give as 0xFF.
    ASSERT_EQ(runTool(VONDREL_SREC_CAT, quoted(file) + " " + GetParam().outputArguments.substr(0, 7) +
                                            " -fill 0xFF 0 0x10000 -o " + quoted(folder.file("image.bin")) +
                                            " -binary"),
              0);
    const std::string expected = readFile(folder.file("image.bin"));
    ASSERT_EQ(expected.size(), kFlashImageSize);
    EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFileOracle,
    ::testing::Values(
        OracleCase{"S1Records", "image.s19", "-motorola -address-length=2", "\nS1"},
        OracleCase{"S2RecordsWithCount", "image.srec", "-motorola -address-length=3 -enable=data-count",
                   "\nS5"},
        OracleCase{"S3RecordsWithStartAddress", "image.mot",
                   "-motorola -address-length=4 -execution-start-address=0x1234", "\nS705"},
        OracleCase{"S1RecordsWithEndRecord", "image.S19",
                   "-motorola -address-length=2 -execution-start-address=0xE000", "\nS903E000"},
        OracleCase{"SRecordsOfOneByte", "image.s19", "-motorola -output-block-size=1", "\nS104"},
        OracleCase{"SRecordsOfTheLongestKind", "image.s19",
                   "-motorola -address-length=4 -output-block-size=250", "\nS3FF"},
        OracleCase{"IntelHexLinear", "image.hex", "-intel", ":02000004"},
        OracleCase{"IntelHexSegment", "image.ihex", "-intel -address-length=3", ":02000002"},
        OracleCase{"IntelHexSixteenBit", "image.hex", "-intel -address-length=2", ":00000001FF"},
        OracleCase{"IntelHexWithStartAddress", "image.hex", "-intel -execution-start-address=0x8000",
                   ":04000005"},
        OracleCase{"IntelHexSegmentWithStart", "image.hex",
                   "-intel -address-length=3 -execution-start-address=0x100", ":04000003"},
        OracleCase{"IntelHexOfTheLongestKind", "image.hex", "-intel -output-block-size=255", ":FF"}),
    CaseName());

// srec_cat cuts each range out of an S-record file of all of them as raw binary; loaded at the
// range's start, it gives just that range.
TEST(ImageFileOracleRawBinary, LoadsWhatSrecCatCutOut) {
    TemporaryFolder folder;
    std::string inputs;
    const std::vector<Stretch> stretches = writeRandomRanges(folder, inputs);
    const std::string all = folder.file("all.s19");
    ASSERT_EQ(runTool(VONDREL_SREC_CAT, inputs + "-o " + quoted(all) + " -motorola"), 0);
    for (const Stretch& stretch : stretches) {
        const std::uint32_t end = stretch.address + static_cast<std::uint32_t>(stretch.bytes.size());
        const std::string file = folder.file("cut.bin");
        ASSERT_EQ(
            runTool(VONDREL_SREC_CAT, quoted(all) + " -motorola -crop " + hexNumber(stretch.address) + " " +
                                          hexNumber(end) + " -offset -" + hexNumber(stretch.address) +
                                          " -o " + quoted(file) + " -binary"),
            0);
        EXPECT_TRUE(givesExactly(loadImageFile(file, {.rawBinaryBase = stretch.address}), {stretch}))
            << hexNumber(stretch.address);
    }
}

// One changed data digit: srec_cat refuses the file for its checksum, and so does the reader, at the
// line of that record.
TEST(ImageFileOracleChecksums, BothRefuseAChangedDigit) {
    const std::vector<OracleCase> cases{{"SRecords", "changed.s19", "-motorola", ""},
                                        {"IntelHex", "changed.hex", "-intel", ""}};
    for (const OracleCase& oracleCase : cases) {
        TemporaryFolder folder;
        std::string inputs;
        writeRandomRanges(folder, inputs);
        const std::string file = folder.file(oracleCase.fileName);
        ASSERT_EQ(runTool(VONDREL_SREC_CAT, inputs + "-o " + quoted(file) + " " + oracleCase.outputArguments),
                  0);
        std::string text = readFile(file);
        // Line 5 is a data record in both formats; its 12th character is a data digit.
        std::size_t lineStart = 0;
        for (int line = 1; line < 5; ++line) {
            lineStart = text.find('\n', lineStart) + 1;
        }
        char& digit = text[lineStart + 11];
        digit = digit == '0' ? '1' : '0';
        writeFile(file, text);

        EXPECT_NE(runTool(VONDREL_SREC_CAT, quoted(file) + " " + oracleCase.outputArguments.substr(0, 7) +
                                                " -o " + quoted(folder.file("check.bin")) + " -binary"),
                  0)
            << oracleCase.name;
        EXPECT_TRUE(failsWith([&] { loadImageFile(file); }, file, 5, "the checksum is")) << oracleCase.name;
    }
}

}  // namespace
}  // namespace srec::test
