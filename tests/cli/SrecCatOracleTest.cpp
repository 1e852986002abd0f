// SPDX-License-Identifier: MIT
// vondrel-cli against an independent implementation of the file formats: files that srec_cat generates
// (S-records, Intel HEX, raw binary) are written to a board, read back with `read`, and srec_cmp finds
// what was read equal to what was generated, with erased flash (FFh) everywhere else in the sector.
#include <string>
#include <vector>

#include "CliFixture.h"
#include "support/SrecCatTool.h"

namespace clitest {
namespace {

using support::hexNumber;
using support::quoted;
using support::runTool;

// One file format as srec_cat writes and srec_cmp reads it, and what vondrel-cli needs besides the name.
struct Format {
    const char* extension;
    const char* written;  // srec_cat's output format arguments
    const char* readAs;   // the tools' input format argument
    bool rawBinary;       // a raw binary file starts at the range's first address: --base, -offset
};

const Format kSRecordS1{".s19", "-address-length=2 -disable=data-count", "", false};
const Format kSRecordS3{".srec", "-address-length=4", "", false};
const Format kIntelHex{".hex", "-intel", "-intel", false};
const Format kRawBinary{".bin", "-binary", "-binary", true};

struct OracleCase {
    const char* name;
    Format format;
    std::uint32_t first;
    std::uint32_t end;     // one past the last generated address
    const char* pattern;   // srec_cat's -repeat-string
    unsigned recordBytes;  // data bytes per record
};

class SrecCatFiles : public CliTest, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(SrecCatFiles, WriteThenReadGivesBackWhatSrecCatGenerated) {
    const OracleCase& c = GetParam();
    bus.attach();
    const std::string generated = folder.file(std::string("generated") + c.format.extension);
    const std::string range = hexNumber(c.first) + " " + hexNumber(c.end);
    const std::string offset = c.format.rawBinary ? " -offset -" + hexNumber(c.first) : "";
    ASSERT_EQ(runTool(VONDREL_SREC_CAT, "-generate " + range + " -repeat-string " + quoted(c.pattern) +
                                            offset + " -o " + quoted(generated) + " " + c.format.written +
                                            " -output-block-size=" + std::to_string(c.recordBytes)),
              0);
    std::vector<std::string> write{"write", "-s", "2", generated};
    if (c.format.rawBinary) {
        write.insert(write.end(), {"--base", hexNumber(c.first)});
    }
    CliRun written = runCli(write);
    ASSERT_EQ(written.exitCode, 0) << written.err;

    const std::string back = folder.file("back.s19");
    CliRun read = runCli({"read", "-s", "2", "-o", back});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const std::string generatedAsRead = quoted(generated) + " " + c.format.readAs +
                                        (c.format.rawBinary ? " -offset " + hexNumber(c.first) : "");
    EXPECT_EQ(runTool(VONDREL_SREC_CMP, quoted(back) + " -crop " + range + " " + generatedAsRead), 0);
    const std::string erased = folder.file("erased.s19");
    ASSERT_EQ(runTool(VONDREL_SREC_CAT, "-generate 0xC000 0xE000 -constant 0xFF -exclude " + range + " -o " +
                                            quoted(erased) + " -address-length=2"),
              0);
    EXPECT_EQ(runTool(VONDREL_SREC_CMP, quoted(back) + " -exclude " + range + " " + quoted(erased)), 0);
}

const OracleCase kCases[] = {
    {"WholeBlocks", kSRecordS1, 0xC000, 0xC800, "Vondrel!", 32},
    {"UnalignedEnds", kSRecordS1, 0xC123, 0xD001, "odd", 16},
    {"ShortRecords", kSRecordS1, 0xDF00, 0xE000, "xyz", 1},
    {"LongRecords", kSRecordS1, 0xC400, 0xC500, "0123456789", 64},
    {"S3RecordsWithCount", kSRecordS3, 0xC123, 0xC901, "wide", 32},
    {"IntelHex", kIntelHex, 0xC0F0, 0xD010, "intel", 16},
    {"RawBinaryAtItsBase", kRawBinary, 0xC200, 0xC7FF, "raw", 32},
};

INSTANTIATE_TEST_SUITE_P(Cli, SrecCatFiles, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace clitest
