// SPDX-License-Identifier: MIT
// What the program writes: JSON events under --quiet, list's summary, a board's strings on a terminal,
// and a standard output that fails while the boards work.
#include <cerrno>
#include <streambuf>

#include "CliFixture.h"
#include "PrintableText.h"

namespace clitest {
namespace {

TEST_F(CliTest, JsonQuietGivesResultsAndTheSummaryButNoProgress) {
    bus.attach();
    const std::string file = recordsFile("sector2.s19", support::s1Record(0xC000, {1, 2, 3, 4}));
    CliRun run = runCli({"--json", "--quiet", "write", "-s", "2", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.events("progress").empty()) << run.out;
    EXPECT_EQ(run.events("result").size(), 1u);
    EXPECT_EQ(run.events("summary").size(), 1u);
}

TEST_F(CliTest, ListSummaryCountsTheBoardsItListed) {
    bus.attach();
    qv8dfu::sim::DeviceSpec other;
    other.productId = 0x1234;  // a DFU device of another kind: not listed
    bus.attach(other);
    bus.attach();
    CliRun run = runCli({"--json", "list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Json> summary = run.events("summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["boards"], 2);
    EXPECT_EQ(run.events("board").size(), 2u);
}

TEST(PrintableText, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"Demo Board 1.0", "Demo Board 1.0"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},  // ü, ß, €
        {"\x1B[2J", "\\x1B[2J"},
        {"a\rb\nc\td\x7F", "a\\x0Db\\x0Ac\\x09d\\x7F"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},  // U+009B, the C1 control sequence introducer
        {"\x9B"
         "31m",
         "\\x9B31m"},                        // the same byte alone, as an 8-bit terminal reads it
        {"cut \xE2\x82", "cut \\xE2\\x82"},  // a sequence that the text ends inside
        {"\xC0\xAF", "\\xC0\\xAF"},          // an overlong form
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(cli::printable(text), shown);
    }
}

// A board's strings reach a terminal escaped in text output, and unchanged (JSON escapes them) in JSON.
TEST_F(CliTest, ControlCharactersOfABoardAreShownEscaped) {
    qv8dfu::sim::DeviceSpec hostile;
    hostile.product = "Evil\x1B]0;owned\x07 Board";
    hostile.version = "V1\x1B[2J";
    bus.attach(hostile);
    for (const char* command : {"list", "info"}) {
        CliRun run = runCli({command});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << command;
        EXPECT_EQ(run.out.find('\x07'), std::string::npos) << command;
        EXPECT_NE(run.out.find("Evil\\x1B]0;owned\\x07 Board"), std::string::npos) << run.out;
    }
    EXPECT_NE(runCli({"info"}).out.find("version:    V1\\x1B[2J\n"), std::string::npos);
    CliRun json = runCli({"--json", "info"});
    std::vector<Json> boards = json.events("board");
    ASSERT_EQ(boards.size(), 1u) << json.out;
    EXPECT_EQ(boards[0]["information"]["product"], hostile.product);
    EXPECT_EQ(boards[0]["information"]["version"], hostile.version);
}

// A standard output whose every write fails with one error number, as a full disk or a closed pipe does.
class FailingOutput : public std::streambuf {
  public:
    explicit FailingOutput(int error) : error_(error) {}

  protected:
    int_type overflow(int_type) override { return fail(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return fail(); }
    int sync() override { return fail(); }

  private:
    int fail() const {
        errno = error_;
        return -1;
    }
    int error_;
};

struct FailingOutputCase {
    const char* name;
    int error;
    std::vector<std::string> arguments;  // after the file's place is known: {"FILE"} stands for it
    int exitCode;
    const char* said;
    bool writes;  // whether the command programs the board
};

class FailingStandardOutput : public CliTest, public ::testing::WithParamInterface<FailingOutputCase> {};

// The boards' work is never cut short by its output: the write ends and is verified, the failure is
// said once on standard error, and the status is the boards' own, or 3 where the output could not be
// written (rather than read by a reader that had seen enough).
TEST_P(FailingStandardOutput, LetsTheBoardsFinishAndCountsInTheStatus) {
    const FailingOutputCase& c = GetParam();
    const qv8dfu::sim::DeviceId board = bus.attach();
    const std::vector<std::uint8_t> data{9, 8, 7, 6, 5, 4, 3, 2};
    const std::string file = recordsFile("sector2.s19", support::s1Record(0xC000, data));
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        arguments.push_back(argument == "FILE" ? file : argument);
    }
    FailingOutput failing(c.error);
    std::ostream out(&failing);
    CliRun run = runCli(arguments, out);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::size_t said = run.err.find(c.said);
    EXPECT_NE(said, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(c.said, said + 1), std::string::npos) << "said once:\n" << run.err;
    EXPECT_EQ(memory(board, 0xC000, data.size()) == data, c.writes);
}

const FailingOutputCase kFailingOutputCases[] = {
    {"FullDiskJson",
     ENOSPC,
     {"--json", "write", "-s", "2", "FILE"},
     3,
     "cannot write standard output: ",
     true},
    {"FullDiskTable", ENOSPC, {"write", "-s", "2", "FILE"}, 3, "cannot write standard output: ", true},
    {"FullDiskList", ENOSPC, {"list"}, 3, "cannot write standard output: ", false},
    {"FullDiskHelp", ENOSPC, {"--help"}, 3, "cannot write standard output: ", false},
    {"ReaderGone",
     EPIPE,
     {"--json", "write", "-s", "2", "FILE"},
     0,
     "standard output was closed by its reader",
     true},
    // The boards' code stands: the verify found a difference.
    {"ReaderGoneBeforeAMismatch",
     EPIPE,
     {"--json", "verify", "-s", "2", "FILE"},
     5,
     "standard output was closed by its reader",
     false},
};

INSTANTIATE_TEST_SUITE_P(Cli, FailingStandardOutput, ::testing::ValuesIn(kFailingOutputCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace clitest
