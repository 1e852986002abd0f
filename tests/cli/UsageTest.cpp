// SPDX-License-Identifier: MIT
// Command lines that are refused before any board is touched, how the refusal ends in JSON, and the
// option values that a script may hand over empty.
#include "AddressText.h"
#include "CliFixture.h"

namespace clitest {
namespace {

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    // What standard error and the summary's error must hold.
    const char* error;
};

class UsageErrors : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

// Every run under --json ends with one summary, whose exit code is the program's, and a command line
// that cannot be taken reaches no board: the library is not even asked for the list.
TEST_P(UsageErrors, EndWithOneSummaryAndTouchNoBoard) {
    const UsageCase& c = GetParam();
    const qv8dfu::sim::DeviceId board = bus.attach();
    bus.clearLog();
    std::vector<std::string> arguments{"--json"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    std::vector<Json> events = run.events();
    ASSERT_EQ(events.size(), 1u) << run.out;
    EXPECT_EQ(events.back()["event"], "summary");
    EXPECT_EQ(events.back()["exit_code"], 2);
    EXPECT_NE(events.back().value("error", "").find(c.error), std::string::npos) << events.back();
    EXPECT_TRUE(bus.callLog().empty());
    EXPECT_EQ(bus.eraseCount(board), 0u);
}

const UsageCase kUsageCases[] = {
    {"UnknownOption", {"--bogus", "list"}, "--bogus"},
    {"SectorsGivenTwice",
     {"erase", "-s", "1", "-s", "2"},
     "-s (--sectors) is given 2 times; give it once: vondrel-cli --json erase -s 1,2"},
    {"MissingFile", {"write"}, "FILE is required"},
    {"NoCommand", {}, "no command given; the commands are list, info, read"},
    {"UnknownCommand", {"flash"}, "unknown command 'flash'"},
    // A script whose $SECTORS is empty must not erase every sector.
    {"EmptySectorsOnErase", {"erase", "-s", ""}, "--sectors: takes 1, 2 or 1,2, not an empty value"},
    {"BlankSectorsOnWrite", {"write", "-s", "  ", "firmware.s19"}, "--sectors: takes 1, 2 or 1,2"},
    {"EmptySectorsOnVerify", {"verify", "-s", "", "firmware.s19"}, "--sectors: takes 1, 2 or 1,2"},
    {"EmptySectorsOnRead", {"read", "-s", "", "-o", "backup.s19"}, "--sectors: takes 1, 2 or 1,2"},
    {"EmptySimulator", {"--simulator", "", "list"}, "--simulator: takes 'default' or a device file"},
    {"EmptyOutputName", {"read", "-o", ""}, "--output: takes the name of the S-record file to write"},
    {"EmptyBoard", {"erase", "-s", "1", "-d", ""}, "--device: takes a USB port path or a serial number"},
    {"AllWithBoards", {"write", "--all", "-d", "0-1", "firmware.s19"}, "--device excludes --all"},
    {"BoardsWithAll", {"erase", "-d", "0-1", "--all", "-s", "2"}, "excludes"},
    {"BaseBeyondTheAddressSpace", {"write", "--base", "0x10000", "image.bin"}, "--base takes an address"},
    {"BaseWithASign", {"write", "--base", "+16", "image.bin"}, "--base takes an address"},
};

INSTANTIATE_TEST_SUITE_P(Cli, UsageErrors, ::testing::ValuesIn(kUsageCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(AddressText, TakesDecimalAndHexadecimalAfter0xOnly) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"0", 0u},
        {"49152", 49152u},
        {"01000", 1000u},
        {"0xC000", 0xC000u},
        {"0XffFF", 0xFFFFu},
        {"0x0", 0u},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+1", std::nullopt},
        {"-1", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1G", std::nullopt},
        {"0b1", std::nullopt},
        {"0x-1", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [text, address] : cases) {
        EXPECT_EQ(cli::parseAddress(text), address) << "'" << text << "'";
    }
}

// A leading zero does not turn --base into octal: 051200 is C800h, as 0xC800 is.
TEST_F(CliTest, BaseIsDecimalOrHexadecimalNeverOctal) {
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8};
    const std::string image = folder.file("image.bin");
    support::writeFile(image, std::string(bytes.begin(), bytes.end()));
    for (const char* base : {"051200", "51200", "0xC800"}) {
        const qv8dfu::sim::DeviceId board = bus.attach();
        CliRun run = runCli({"write", "-s", "2", "--base", base, image});
        EXPECT_EQ(run.exitCode, 0) << base << ": " << run.err;
        EXPECT_EQ(memory(board, 0xC800, bytes.size()), bytes) << base;
        bus.detach(board);
    }
}

// -d takes one board each time, so that the file after it stays the file, wherever the file comes.
TEST_F(CliTest, ABoardOptionBeforeTheFileLeavesTheFileAlone) {
    const qv8dfu::sim::DeviceId first = bus.attach();
    const qv8dfu::sim::DeviceId second = bus.attach();
    const std::string file = recordsFile("sector2.s19", support::s1Record(0xC000, {1, 2, 3, 4, 5, 6, 7, 8}));
    CliRun run = runCli({"--json", "write", "-d", "0-1", file, "-d", "0-2", "-s", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.events("result").size(), 2u) << run.out;
    for (const qv8dfu::sim::DeviceId board : {first, second}) {
        EXPECT_EQ(memory(board, 0xC000, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

}  // namespace
}  // namespace clitest
