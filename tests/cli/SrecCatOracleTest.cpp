// vondrel-cli against an independent S-record implementation: files that srec_cat generates are
// written to a board, read back with `read`, and srec_cmp finds what was read equal to what was
// generated, with erased flash (FFh) everywhere else in the sector.
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "CliFixture.h"

namespace clitest {
namespace {

std::string shellQuoted(const std::string& text) {
    return "'" + text + "'";
}

// Runs a tool through the shell; its exit status, or -1 when it did not exit.
int runTool(const char* tool, const std::string& arguments) {
    int status = std::system((shellQuoted(tool) + " " + arguments + " 2>/dev/null").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string hexNumber(std::uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

struct OracleCase {
    const char* name;
    std::uint32_t first;
    std::uint32_t end;     // one past the last generated address
    const char* pattern;   // srec_cat's -repeat-string
    unsigned recordBytes;  // data bytes per record
};

class SrecCatFiles : public CliTest, public ::testing::WithParamInterface<OracleCase> {};

TEST_P(SrecCatFiles, WriteThenReadGivesBackWhatSrecCatGenerated) {
    const OracleCase& c = GetParam();
    bus.attach();
    std::string generated = folder.file("generated.s19");
    std::string range = hexNumber(c.first) + " " + hexNumber(c.end);
    // S1 records (two address bytes), no S5 count record: the window's reader takes S0, S1 and S9 only.
    ASSERT_EQ(runTool(VONDREL_SREC_CAT, "-generate " + range + " -repeat-string " + shellQuoted(c.pattern) +
                                            " -o " + shellQuoted(generated) +
                                            " -address-length=2 -disable=data-count" +
                                            " -output-block-size=" + std::to_string(c.recordBytes)),
              0);
    CliRun write = runCli({"write", "-s", "2", generated});
    ASSERT_EQ(write.exitCode, 0) << write.err;

    std::string back = folder.file("back.s19");
    CliRun read = runCli({"read", "-s", "2", "-o", back});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(runTool(VONDREL_SREC_CMP, shellQuoted(back) + " -crop " + range + " " + shellQuoted(generated)),
              0);
    std::string erased = folder.file("erased.s19");
    ASSERT_EQ(runTool(VONDREL_SREC_CAT, "-generate 0xC000 0xE000 -constant 0xFF -exclude " + range + " -o " +
                                            shellQuoted(erased) + " -address-length=2"),
              0);
    EXPECT_EQ(runTool(VONDREL_SREC_CMP, shellQuoted(back) + " -exclude " + range + " " + shellQuoted(erased)),
              0);
}

const OracleCase kCases[] = {
    {"WholeBlocks", 0xC000, 0xC800, "Vondrel!", 32},
    {"UnalignedEnds", 0xC123, 0xD001, "odd", 16},
    {"ShortRecords", 0xDF00, 0xE000, "xyz", 1},
    {"LongRecords", 0xC400, 0xC500, "0123456789", 64},
};

INSTANTIATE_TEST_SUITE_P(Cli, SrecCatFiles, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace clitest
