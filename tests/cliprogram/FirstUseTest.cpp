// SPDX-License-Identifier: MIT
// vondrel-cli as a new user meets it, in a process of its own on the simulated loader: the messages of
// ordinary mistakes and what they tell the user to type instead (each such command run in turn, as the
// user would), the guards that keep a board's information block and refuse an image for another board,
// the results that say what was done, the JSON that a CI job reads, the help texts and the progress on a
// terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "ChildProcess.h"
#include "support/Files.h"

namespace cliprogram {
namespace {

using Json = nlohmann::json;

// A run of the program to its end.
struct Ran {
    int status = 0;
    std::string out;
    std::string err;

    int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    std::vector<Json> events(const std::string& kind) const {
        std::vector<Json> found;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            Json event = Json::parse(line, nullptr, false);
            if (event.is_object() && event.value("event", "") == kind) {
                found.push_back(event);
            }
        }
        return found;
    }
};

class FirstUse : public ::testing::Test {
  public:
    Ran run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), VONDREL_CLI);
        ChildProcess child(ChildStart{arguments, {}, folder.path().string(), std::nullopt, std::nullopt});
        Ran ran;
        ran.status = child.wait();
        for (const std::string& line : child.outputLines()) {
            ran.out += line + '\n';
        }
        ran.err = child.errorText();
        return ran;
    }

    // The command that a message tells the user to type, between `before` and `after`, run as the shell
    // would split it (the program quotes nothing here: the test's names are plain).
    Ran follow(const std::string& message, const std::string& before, const std::string& after) const {
        const std::size_t start = message.find(before);
        EXPECT_NE(start, std::string::npos) << "no '" << before << "' in:\n" << message;
        if (start == std::string::npos) {
            return {};
        }
        const std::string rest = message.substr(start + before.size());
        const std::string line = rest.substr(0, rest.find(after));
        std::istringstream words(line);
        std::vector<std::string> arguments;
        for (std::string word; words >> word;) {
            arguments.push_back(word);
        }
        EXPECT_FALSE(arguments.empty());
        if (arguments.empty() || arguments.front() != "vondrel-cli") {
            ADD_FAILURE() << "not a command of the program: " << line;
            return {};
        }
        arguments.erase(arguments.begin());
        return run(arguments);
    }

    std::string deviceFile(const std::string& name, const std::string& text) const {
        support::writeFile(folder.file(name), text);
        return name;
    }
    std::string twoBoards() const { return deviceFile("two.txt", "device\ndevice\n"); }
    std::string binary(const std::string& name, std::size_t size) const {
        std::string bytes(size, '\0');
        for (std::size_t at = 0; at < size; ++at) {
            bytes[at] = static_cast<char>(at * 7 + 1);
        }
        support::writeFile(folder.file(name), bytes);
        return name;
    }

    support::TemporaryFolder folder;
};

// A mistake, what the program says about it, and (where it says what to type) that command run in turn.
struct AdviceCase {
    const char* name;
    std::function<std::vector<std::string>(const FirstUse&)> arguments;
    int exitCode;
    const char* said;  // on standard error
    // The texts around the command to type (nullptr: the message names none), and how it ends.
    const char* before = nullptr;
    const char* after = "\n";
    int commandExitCode = 0;
};

class Advice : public FirstUse, public ::testing::WithParamInterface<AdviceCase> {};

TEST_P(Advice, SaysWhatHappenedAndACommandThatWorks) {
    const AdviceCase& c = GetParam();
    const Ran ran = run(c.arguments(*this));
    EXPECT_EQ(ran.exitCode(), c.exitCode) << ran.err;
    EXPECT_NE(ran.err.find(c.said), std::string::npos) << ran.err;
    if (c.before != nullptr) {
        const Ran followed = follow(ran.err, c.before, c.after);
        EXPECT_EQ(followed.exitCode(), c.commandExitCode) << followed.err;
    }
}

const AdviceCase kAdviceCases[] = {
    {"OptionBeforeTheCommand",
     [](const FirstUse&) {
         return std::vector<std::string>{"--simulator", "default", "-d", "0-1", "info"};
     },
     2, "-d is an option of info and goes after it", "goes after it: "},
    {"FolderForTheFile",
     [](const FirstUse& t) {
         std::filesystem::create_directory(t.folder.file("images"));
         return std::vector<std::string>{"--simulator", "default", "write", "images"};
     },
     3, "images: this is a folder, not a file", nullptr},
    {"ReadWithoutO",
     [](const FirstUse&) {
         return std::vector<std::string>{"--simulator", "default", "read", "backup.s19"};
     },
     2, "read saves the sectors into the file that -o names", "-o names: "},
    {"MissingSimulatorFile",
     [](const FirstUse&) {
         return std::vector<std::string>{"--simulator", "boards.txt", "list"};
     },
     3, "the simulated loader cannot start from its device file 'boards.txt'", "built-in board: "},
    {"SectorsTwice",
     [](const FirstUse&) {
         return std::vector<std::string>{"--simulator", "default", "erase", "-s", "1", "-s", "2"};
     },
     2, "-s (--sectors) is given 2 times", "give it once: "},
    {"CapitalV", [](const FirstUse&) { return std::vector<std::string>{"-V"}; }, 2,
     "unknown option '-V': --version prints the version", nullptr},
    {"NoCommand",
     [](const FirstUse&) {
         return std::vector<std::string>{"--simulator", "default"};
     },
     2, "no command given; the commands are list, info, read, write, verify, erase, doctor, station and line",
     "line (", " shows the attached boards)"},
    {"ReadWithTwoBoards",
     [](const FirstUse& t) {
         return std::vector<std::string>{"--simulator", t.twoBoards(), "read", "-o", "x.s19"};
     },
     4, "2 loaders are attached; this command saves one board into one file: name the board with -d",
     "for example:\n  "},
    {"ReadAll",
     [](const FirstUse&) {
         return std::vector<std::string>{"--simulator", "default", "read", "--all", "-o", "x.s19"};
     },
     2, "read takes no --all: read saves one board to one file; name the board with -d BOARD", "-d BOARD (",
     " shows the boards)"},
    {"InfoWithTwoBoardsByName",
     [](const FirstUse& t) {
         return std::vector<std::string>{"--simulator", t.twoBoards(), "info"};
     },
     4, "2 loaders are attached: name one with -d", "--all:\n  "},
    {"InfoWithTwoBoardsAll",
     [](const FirstUse& t) {
         return std::vector<std::string>{"--simulator", t.twoBoards(), "info"};
     },
     4, "take every one with --all", "-d 0-1\n  "},
    // A file for a 60 KB board on a 16 KB one: refused before any erase, with the board's sectors and a
    // command that shows the board's size.
    {"ImageForALargerBoard",
     [](const FirstUse& t) {
         return std::vector<std::string>{
             "--simulator", "default", "write", t.binary("big.bin", 0xF000 - 0x1000), "--base", "0x1000"};
     },
     1,
     "nothing written: 45056 bytes of the file lie outside the board's sectors (C000h-EFFFh), the first at "
     "1000h",
     "Check the file and the board (", " shows its flash size)"},
    // Data in both sectors without the information block: the advice is -s 2, and the command works.
    {"SectorOneWithoutInformationBlock",
     [](const FirstUse& t) {
         support::writeFile(
             t.folder.file("both.s19"),
             support::s1Record(0xC000, {1, 2, 3, 4}) + support::s1Record(0xE000, {5, 6}) + "S9030000FC\n");
         return std::vector<std::string>{"--simulator", "default", "write", "both.s19"};
     },
     1, "the file does not carry the 8-byte information block at EFF3h",
     "To write sector 2 alone and keep sector 1 as it is: ", ". "},
};

INSTANTIATE_TEST_SUITE_P(FirstUse, Advice, ::testing::ValuesIn(kAdviceCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The information block's refusal offers the safe way first; --force comes last, with what it costs.
TEST_F(FirstUse, InformationBlockRefusalNamesForceOnlyAfterTheSafeWays) {
    support::writeFile(folder.file("both.s19"), support::s1Record(0xC000, {1, 2}) +
                                                    support::s1Record(0xE000, {5, 6}) + "S9030000FC\n");
    const Ran ran = run({"--simulator", "default", "write", "both.s19"});
    ASSERT_EQ(ran.exitCode(), 1) << ran.err;
    const std::size_t safe = ran.err.find("write -s 2 both.s19");
    const std::size_t force = ran.err.find("--force");
    ASSERT_NE(safe, std::string::npos) << ran.err;
    ASSERT_NE(force, std::string::npos) << ran.err;
    EXPECT_LT(safe, force) << ran.err;
    EXPECT_NE(
        ran.err.find("--force writes it anyway, and the board loses its product, version and flash size"),
        std::string::npos)
        << ran.err;
}

// A raw image of sector 2 alone, without -s: sector 2 is written and verified, sector 1 (with the
// board's information block) is not touched, and the result says so.
TEST_F(FirstUse, WithoutSectorsTheSectorsThatTheFileHasDataInAreWritten) {
    const std::string image = binary("fw.bin", 256);
    const Ran text = run({"--simulator", "default", "write", image, "--base", "0xC000"});
    ASSERT_EQ(text.exitCode(), 0) << text.err;
    EXPECT_NE(
        text.out.find("0-1: wrote sector 2 from fw.bin (32 blocks, 256 bytes programmed), verified: every "
                      "byte matches the file; sector 1 is left as it was: the file has no data there"),
        std::string::npos)
        << text.out;

    const Ran json = run({"--simulator", "default", "--json", "write", image, "--base", "0xC000"});
    ASSERT_EQ(json.exitCode(), 0) << json.err;
    const Json result = json.events("result").at(0);
    EXPECT_EQ(result["erased"], Json({2}));
    EXPECT_EQ(result["sectors"], Json({2}));
    EXPECT_EQ(result["left_as_they_were"], Json({1}));
}

// The image for a larger board is refused before anything is sent to the board, and --force writes the
// part that fits.
TEST_F(FirstUse, ImageForALargerBoardIsRefusedBeforeAnyEraseUnlessForced) {
    const std::string image = binary("big.bin", 0xF000 - 0x1000);
    const Ran refused = run({"--simulator", "default", "--json", "write", image, "--base", "0x1000"});
    ASSERT_EQ(refused.exitCode(), 1) << refused.err;
    Json result = refused.events("result").at(0);
    EXPECT_EQ(result["outcome"], "refused");
    EXPECT_EQ(result["erased"], Json::array());
    EXPECT_EQ(result["requests"]["QVDFU_Dnload"], 0);

    const Ran forced =
        run({"--simulator", "default", "--json", "write", "--force", image, "--base", "0x1000"});
    ASSERT_EQ(forced.exitCode(), 0) << forced.err;
    EXPECT_EQ(forced.events("result").at(0)["erased"], Json({1, 2}));
    EXPECT_NE(forced.out.find("only the part in the board's sectors is written: --force"), std::string::npos)
        << forced.out;
}

// A write, then a verify in a second run: the simulator's fresh board differs in most of the file's bytes,
// and the message points at the file, the board and the simulator before worn flash.
TEST_F(FirstUse, MismatchOfMostBytesPointsAtTheFileAndTheSimulatorBeforeWornFlash) {
    const std::string image = binary("fw.bin", 256);
    ASSERT_EQ(run({"--simulator", "default", "write", image, "--base", "0xC000"}).exitCode(), 0);
    const Ran verify = run({"--simulator", "default", "verify", image, "--base", "0xC000"});
    ASSERT_EQ(verify.exitCode(), 5) << verify.err;
    const std::size_t file =
        verify.err.find("Most of the file's bytes differ: check that this is the file for this board");
    const std::size_t simulator = verify.err.find("the simulated loader starts every run with fresh boards");
    const std::size_t worn = verify.err.find("the flash is worn");
    ASSERT_NE(file, std::string::npos) << verify.err;
    ASSERT_NE(simulator, std::string::npos) << verify.err;
    ASSERT_NE(worn, std::string::npos) << verify.err;
    EXPECT_LT(file, worn);
    EXPECT_LT(simulator, worn);
}

// A board that lacks the sector asked for: the table says why, not only standard error.
TEST_F(FirstUse, TableSaysWhyABoardFailed) {
    const Ran ran = run({"--simulator", deviceFile("eight.txt", "device\nflash-kb 8\n"), "erase", "-s", "2"});
    EXPECT_EQ(ran.exitCode(), 2) << ran.err;
    EXPECT_TRUE(
        std::regex_search(ran.out, std::regex("0-1 +failed +[0-9.]+ +[0-9.]+  the board has no sector 2")))
        << ran.out;
}

TEST_F(FirstUse, DoctorOnTheSimulatorNeedsNoUdevRule) {
    const Ran ran = run({"--simulator", "default", "doctor"});
    EXPECT_EQ(ran.exitCode(), 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("ok       simulator: the simulated loader (default) stands in for USB"),
              std::string::npos)
        << ran.out;
    EXPECT_EQ(ran.out.find("PROBLEM"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("udev rule:"), std::string::npos) << "no check of a udev rule:\n" << ran.out;
}

// Results say what was done: the file and the bytes saved, whether the write was verified.
TEST_F(FirstUse, ResultsSayWhatWasDone) {
    const Ran read = run({"--simulator", "default", "read", "-o", "backup.s19"});
    ASSERT_EQ(read.exitCode(), 0) << read.err;
    EXPECT_NE(read.out.find("0-1: saved sectors 1 and 2 (12288 bytes) to backup.s19\n"), std::string::npos)
        << read.out;
    const Ran unverified = run({"--simulator", "default", "write", "--no-verify", "backup.s19"});
    ASSERT_EQ(unverified.exitCode(), 0) << unverified.err;
    EXPECT_NE(unverified.out.find("from backup.s19 ("), std::string::npos) << unverified.out;
    EXPECT_NE(unverified.out.find("bytes programmed), not verified (--no-verify)"), std::string::npos)
        << unverified.out;
    const Ran verify = run({"--simulator", "default", "verify", "backup.s19"});
    ASSERT_EQ(verify.exitCode(), 0) << verify.err;
    EXPECT_NE(verify.out.find("0-1: sectors 1 and 2 match backup.s19 (12288 bytes compared)"),
              std::string::npos)
        << verify.out;
}

// `info --all` works and gives one line per board.
TEST_F(FirstUse, InfoAllGivesOneLinePerBoard) {
    const Ran ran = run({"--simulator", twoBoards(), "info", "--all"});
    ASSERT_EQ(ran.exitCode(), 0) << ran.err;
    EXPECT_EQ(ran.out,
              "0-1  Vondrel Demo Board  Loader V1.0  16kb  sector 1 E000h-EFFFh  sector 2 C000h-DFFFh\n"
              "0-2  Vondrel Demo Board  Loader V1.0  16kb  sector 1 E000h-EFFFh  sector 2 C000h-DFFFh\n");
}

// What a CI job reads: the write's result names the file, the image's digest and the board; the plan is
// structured; speeds carry the digits they mean; the request counts keep every key; progress has one
// total and one unit, and no event without bytes.
TEST_F(FirstUse, JsonResultOfAWriteCarriesWhatACiJobNeeds) {
    const std::string image = binary("fw.bin", 256);
    const Ran ran = run({"--simulator", "default", "--json", "write", image, "--base", "0xC000"});
    ASSERT_EQ(ran.exitCode(), 0) << ran.err;
    const Json result = ran.events("result").at(0);
    EXPECT_EQ(result["file"], "fw.bin");
    EXPECT_TRUE(std::regex_match(result["image"].get<std::string>(), std::regex("[0-9a-f]{64}"))) << result;
    EXPECT_EQ(result["usb_serial"], "");
    EXPECT_EQ(result["information"]["product"], "Vondrel Demo Board");
    EXPECT_EQ(result["plan"], Json::parse(R"({"sectors":[{"sector":2,"start":49152,"end":57343,"blocks":32,)"
                                          R"("bytes":256}],"blocks":32,"bytes":256})"));
    const double speed = result["kib_per_s"];
    EXPECT_DOUBLE_EQ(speed, std::round(speed * 10) / 10);
    const double seconds = result["seconds"];
    EXPECT_DOUBLE_EQ(seconds, std::round(seconds * 1e6) / 1e6);
    std::vector<std::string> keys;
    for (const auto& [key, value] : result["requests"].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"QVDFU_Abort", "QVDFU_CheckAttached", "QVDFU_Close",
                                              "QVDFU_Clrstatus", "QVDFU_Dnload", "QVDFU_EnumGetNbDevices",
                                              "QVDFU_GetDeviceDescriptor", "QVDFU_GetPortPath",
                                              "QVDFU_GetStringDescriptor", "QVDFU_Getstatus",
                                              "QVDFU_HandleDeviceChange", "QVDFU_Open", "QVDFU_Upload"}));
    const std::vector<Json> progress = ran.events("progress");
    ASSERT_FALSE(progress.empty());
    for (const Json& event : progress) {
        EXPECT_EQ(event["total"], 256 + 8192) << event;
        EXPECT_EQ(event["unit"], "bytes") << event;
        EXPECT_NE(event["phase"], "done") << event;
    }
}

// Each command's help names the options that every command takes, the simulator's fresh boards and the
// exit codes, the station's with its own rule for signals.
TEST_F(FirstUse, EachCommandsHelpNamesTheCommonOptionsAndTheExitCodes) {
    for (const char* command : {"list", "info", "read", "write", "verify", "erase", "doctor", "station"}) {
        const Ran ran = run({command, "--help"});
        EXPECT_EQ(ran.exitCode(), 0) << command;
        for (const char* text :
             {"--json", "--quiet", "--simulator", "every run starts with fresh simulated boards",
              "5  verify found a difference", "not station,"}) {
            EXPECT_NE(ran.out.find(text), std::string::npos) << command << " --help lacks '" << text << "':\n"
                                                             << ran.out;
        }
    }
}

// On a terminal one line per board shows the whole command's progress, with the time left; its share
// never goes back when a phase ends and the next begins. The board's busy time per block (512 blocks of
// 4 ms) keeps the write going past the second after which the time left is shown.
TEST_F(FirstUse, TerminalShowsOneOverallProgressWithTheTimeLeft) {
    const std::string boards = deviceFile("slow.txt", "device\nflash-kb 16\nprogram-poll-ms 4\n");
    std::string image;
    for (std::uint32_t address = 0xC000; address < 0xD000; address += 32) {
        image += support::s1Record(static_cast<std::uint16_t>(address), std::vector<std::uint8_t>(32, 0x5A));
    }
    support::writeFile(folder.file("half.s19"), image + "S9030000FC\n");
    const std::string command = std::string(VONDREL_CLI) + " --simulator " + boards + " write -s 2 half.s19";
    ChildProcess child(ChildStart{{"/usr/bin/script", "-qec", command, "/dev/null"},
                                  {},
                                  folder.path().string(),
                                  std::nullopt,
                                  std::nullopt});
    ASSERT_EQ(WEXITSTATUS(child.wait()), 0) << child.errorText();
    std::string screen;
    for (const std::string& line : child.outputLines()) {
        screen += line + '\n';
    }
    const std::regex share("\\] ([0-9]+)%");
    std::vector<int> shares;
    for (auto match = std::sregex_iterator(screen.begin(), screen.end(), share);
         match != std::sregex_iterator(); ++match) {
        shares.push_back(std::stoi((*match)[1]));
    }
    ASSERT_GE(shares.size(), 3u) << screen;
    EXPECT_TRUE(std::ranges::is_sorted(shares)) << screen;
    EXPECT_TRUE(std::regex_search(screen, std::regex("[0-9]+:[0-9]{2} left"))) << screen;
    EXPECT_NE(screen.find("verifying sector 2"), std::string::npos) << screen;
}

}  // namespace
}  // namespace cliprogram
