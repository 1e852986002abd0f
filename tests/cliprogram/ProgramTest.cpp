// SPDX-License-Identifier: MIT
// vondrel-cli in a process of its own, on the simulated loader, as a shell or a CI job runs it: stopped
// by a signal while it works, its output's reader gone, its output failing, a file size limit. Each
// test waits for the program to reach the moment it needs (a line of its output), never for a time;
// the simulated boards' busy times only keep it in that moment long enough.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "EventLines.h"
#include "support/Files.h"

namespace cliprogram {
namespace {

std::string hexAddress(std::uint32_t address) {
    char text[sizeof "FFFFh"];
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(address));
    return text;
}

std::function<bool(const std::string&)> progressIn(const std::string& phase) {
    return event("progress", [phase](const Json& progress) { return progress["phase"] == phase; });
}

class CliProgram : public ::testing::Test {
  public:
    // A device file of one 16 KB board that takes this long per sector erase and per block.
    std::string slowBoard(unsigned erasePollMs, unsigned programPollMs) const {
        const std::string path = folder.file("boards.txt");
        support::writeFile(path, "device\nproduct Slow Board\nflash-kb 16\nerase-poll-ms " +
                                     std::to_string(erasePollMs) + "\nprogram-poll-ms " +
                                     std::to_string(programPollMs) + "\n");
        return path;
    }

    // An S-record file with data in every block of sector 2 (C000h to DFFFh).
    std::string fullSectorTwo() const {
        std::string records;
        for (std::uint32_t address = 0xC000; address < 0xE000; address += 32) {
            std::vector<std::uint8_t> data;
            for (std::uint32_t offset = 0; offset < 32; ++offset) {
                data.push_back(static_cast<std::uint8_t>((address + offset) * 7 + 1));
            }
            records += support::s1Record(static_cast<std::uint16_t>(address), data);
        }
        const std::string path = folder.file("sector2.s19");
        support::writeFile(path, records + "S9030000FC\r\n");
        return path;
    }

    static ChildStart program(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VONDREL_CLI);
        return ChildStart{arguments, {}, {}, std::nullopt, std::nullopt};
    }

    static std::vector<Json> events(const ChildProcess& child) {
        std::vector<Json> parsed;
        for (const std::string& line : child.outputLines()) {
            parsed.push_back(eventOf(line));
            EXPECT_TRUE(parsed.back().is_object()) << "not a JSON event: " << line;
        }
        return parsed;
    }

    support::TemporaryFolder folder;
};

struct SignalCase {
    const char* name;
    int signal;
    int exitStatus;
};

class StopSignal : public CliProgram, public ::testing::WithParamInterface<SignalCase> {};

// The first signal stops the write at the next block: the board's result says so with what was erased
// and how far it was programmed, and the summary's exit code is the program's status, 128 + the signal.
TEST_P(StopSignal, EndsAWriteAtASafePointAndReportsIt) {
    const SignalCase& c = GetParam();
    ChildProcess child(
        program({"--simulator", slowBoard(0, 10), "--json", "write", "-s", "2", fullSectorTwo()}));
    ASSERT_TRUE(child.waitForOutputLine(event("progress", [](const Json& progress) {
        return progress["phase"] == "programming sector 2" && progress["done"] > 0;
    })));
    child.signal(c.signal);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, c.exitStatus)) << describeStatus(status) << "\n" << child.errorText();

    const std::vector<Json> written = events(child);
    ASSERT_FALSE(written.empty());
    Json summary = written.back();
    EXPECT_EQ(summary["event"], "summary");
    EXPECT_EQ(summary["exit_code"], c.exitStatus);
    EXPECT_EQ(summary["outcomes"], Json({{"interrupted", 1}}));
    Json result = written.at(written.size() - 2);
    ASSERT_EQ(result["event"], "result");
    EXPECT_EQ(result["outcome"], "interrupted");
    EXPECT_EQ(result["exit_code"], c.exitStatus);
    EXPECT_EQ(result["erased"], Json({2}));
    ASSERT_TRUE(result["last_block_programmed"].is_number()) << result;
    const auto last = result["last_block_programmed"].get<std::uint32_t>();
    EXPECT_EQ(result["address"], last + 8) << "the stop comes between two blocks";
    EXPECT_EQ(result["message"], "writing was interrupted before programming " + hexAddress(last + 8) +
                                     " in sector 2. Sector 2 is erased and programmed up to " +
                                     hexAddress(last + 7) + ". Write the file again.");
}

const SignalCase kSignalCases[] = {
    {"Interrupt", SIGINT, 130},
    {"Terminate", SIGTERM, 143},
    {"HangUp", SIGHUP, 129},
};

INSTANTIATE_TEST_SUITE_P(CliProgram, StopSignal, ::testing::ValuesIn(kSignalCases),
                         [](const auto& test) { return std::string(test.param.name); });

// An erase of two sectors stops between them: the sector under way is erased whole, the next is not.
TEST_F(CliProgram, StopsAnEraseBetweenTwoSectors) {
    ChildProcess child(program({"--simulator", slowBoard(3000, 0), "--json", "erase", "-s", "1,2"}));
    ASSERT_TRUE(child.waitForOutputLine(progressIn("erasing sector 1")));
    child.signal(SIGINT);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 130)) << describeStatus(status) << "\n" << child.errorText();
    const std::vector<Json> written = events(child);
    ASSERT_GE(written.size(), 2u);
    Json result = written.at(written.size() - 2);
    EXPECT_EQ(result["outcome"], "interrupted");
    EXPECT_EQ(result["erased"], Json({1}));
    EXPECT_EQ(result["message"], "erasing was interrupted before erasing sector 2. Sector 1 is erased.");
    EXPECT_EQ(written.back().value("exit_code", -1), 130);
}

// A second signal does not wait for the safe point (here the end of a long erase): the program ends at
// once, with the status of the first.
TEST_F(CliProgram, SecondSignalEndsTheProgramAtOnce) {
    ChildProcess child(
        program({"--simulator", slowBoard(60000, 0), "--json", "write", "-s", "2", fullSectorTwo()}));
    ASSERT_TRUE(child.waitForOutputLine(progressIn("erasing sector 2")));
    // Both may be pending at once: the lower number, SIGINT, is taken first.
    child.signal(SIGINT);
    child.signal(SIGTERM);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 130)) << describeStatus(status) << "\n" << child.errorText();
    for (Json written : events(child)) {
        EXPECT_EQ(written["event"], "progress") << "nothing after the progress of the erase: " << written;
    }
}

// Ended at once in the middle of a save, the program leaves neither the file nor its temporary file.
TEST_F(CliProgram, SecondSignalDuringASaveLeavesNoTemporaryFile) {
    std::filesystem::create_directory(folder.file("saves"));
    ChildStart start = program({"--simulator", "default", "read", "-o", folder.file("saves/flash.s19")});
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    // AddressSanitizer's runtime otherwise insists on coming first among the preloaded libraries.
    start.environment = {std::string("LD_PRELOAD=") + VONDREL_BLOCKING_FSYNC,
                         std::string("ASAN_OPTIONS=") + (sanitizerOptions ? sanitizerOptions : "") +
                             ":verify_asan_link_order=0"};
    ChildProcess child(start);
    ASSERT_TRUE(child.waitForErrorLine([](const std::string& line) {
        return line.starts_with("blocking-fsync: flushing a temporary file");
    }));
    ASSERT_EQ(support::TemporaryFolder::entriesOf(folder.file("saves")).size(), 1u)
        << "the save's temporary file, while it is being written";
    child.signal(SIGINT);
    child.signal(SIGTERM);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 130)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_EQ(support::TemporaryFolder::entriesOf(folder.file("saves")), std::vector<std::string>{});
}

// A file size limit (`ulimit -f`) makes the save fail as a file error, not kill the program; the
// temporary file goes with the failure.
TEST_F(CliProgram, FileSizeLimitIsAFileError) {
    std::filesystem::create_directory(folder.file("saves"));
    ChildStart start = program({"--simulator", "default", "read", "-o", folder.file("saves/flash.s19")});
    start.fileSizeLimit = 4096;
    ChildProcess child(start);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 3)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_NE(
        child.errorText().find("Cannot write file " + folder.file("saves/flash.s19") + ": File too large"),
        std::string::npos)
        << child.errorText();
    EXPECT_EQ(support::TemporaryFolder::entriesOf(folder.file("saves")), std::vector<std::string>{});
}

// `vondrel-cli --json write ... | head -n 2`: the write goes on to its end and is verified; the status
// is the board's.
TEST_F(CliProgram, ReaderThatClosesThePipeDoesNotStopTheWrite) {
    ChildProcess child(
        program({"--simulator", slowBoard(0, 2), "--json", "write", "-s", "2", fullSectorTwo()}));
    ASSERT_TRUE(child.waitForOutputLine(progressIn("erasing sector 2")));  // the second line
    child.closeOutput();
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_NE(child.errorText().find("vondrel-cli: standard output was closed by its reader (Broken pipe)"),
              std::string::npos)
        << child.errorText();
}

struct CountCase {
    const char* name;
    const char* count;
    int exitStatus;  // 2: refused; 3: taken, and the missing file is what stops the station
};

class StationCount : public CliProgram, public ::testing::WithParamInterface<CountCase> {};

// --count takes a number of boards from 1 to 2^32 - 1 in decimal digits, and says what it takes when it
// gets anything else; the file named after it does not exist, so a count it takes ends in a file error.
TEST_P(StationCount, TakesAWholeNumberOfBoards) {
    const CountCase& c = GetParam();
    ChildProcess child(program({"--simulator", "default", "station", "missing.s19", "--count", c.count}));
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, c.exitStatus)) << describeStatus(status) << "\n" << child.errorText();
    if (c.exitStatus == 2) {
        EXPECT_NE(child.errorText().find("--count takes a number of boards from 1 to 4294967295 in decimal "
                                         "digits, not '" +
                                         std::string(c.count) + "'"),
                  std::string::npos)
            << child.errorText();
    }
}

const CountCase kCountCases[] = {
    {"One", "1", 3},
    {"Largest", "4294967295", 3},
    {"Zero", "0", 2},
    {"Negative", "-1", 2},
    {"OneBeyond32Bits", "4294967296", 2},
    {"TwoToThe64", "18446744073709551616", 2},
    {"Exponent", "1e23", 2},
    {"Fraction", "2.5", 2},
    {"Sign", "+3", 2},
    {"Hexadecimal", "0x10", 2},
    {"Space", " 3", 2},
};

INSTANTIATE_TEST_SUITE_P(CliProgram, StationCount, ::testing::ValuesIn(kCountCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CliProgram, OutputThatCannotBeWrittenIsAFileError) {
    ChildStart start = program({"--simulator", "default", "--json", "write", "-s", "2", fullSectorTwo()});
    start.outputFile = "/dev/full";
    ChildProcess child(start);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 3)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_NE(child.errorText().find("vondrel-cli: cannot write standard output: No space left on device"),
              std::string::npos)
        << child.errorText();
}

}  // namespace
}  // namespace cliprogram
