// SPDX-License-Identifier: MIT
// vondrel-cli station as a production line runs it: the program in a process of its own, boards plugged
// into the emulated USB bus while it runs. What a line relies on: a serial number is never given twice
// (one lock for every name of the counter file, which is replaced whole), no board is written without its
// record (its start recorded before it is touched, an unfinished one reported at the next start, a record
// never glued to a cut-off one), and the exit status tells every fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <list>
#include <sstream>

#include "ChildProcess.h"
#include "EmulatedLoader.h"
#include "EventLines.h"
#include "UsbTestbed.h"
#include "srec/S19Writer.h"
#include "support/Files.h"

namespace {

using cliprogram::ChildProcess;
using cliprogram::ChildStart;
using cliprogram::describeStatus;
using cliprogram::event;
using cliprogram::eventOf;
using cliprogram::exitedWith;
using cliprogram::Json;
using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

constexpr std::uint16_t kFirst = 0xC000;
constexpr std::uint16_t kLength = 0x3000;
constexpr std::uint16_t kInformationBlock = 0xEFF3;
constexpr const char* kWaiting = "station: waiting for the serial number file ";

std::function<bool(const std::string&)> stationState(const std::string& state) {
    return event("station", [state](const Json& station) { return station["state"] == state; });
}

std::function<bool(const std::string&)> erasing() {
    return event("progress", [](const Json& progress) {
        return progress["phase"].get<std::string>().starts_with("erasing");
    });
}

std::function<bool(const std::string&)> startingWith(const std::string& text) {
    return [text](const std::string& line) { return line.starts_with(text); };
}

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lock that a station takes on a counter file, held by the test as another station would hold it.
class HeldLock {
  public:
    explicit HeldLock(const std::string& path) : descriptor_(::open(path.c_str(), O_RDWR | O_CREAT, 0666)) {
        EXPECT_EQ(::flock(descriptor_, LOCK_EX), 0) << path;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    void release() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

  private:
    int descriptor_;
};

class StationProgram : public testing::Test {
  protected:
    // A loader plugged into the next port of bus 1; its board is "1-" and the port's number.
    EmulatedLoader& plug(const qv8dfu::sim::DeviceSpec& spec = {}) {
        EmulatedLoader& loader = loaders_.emplace_back(spec);
        testbed.plug(loader, 1, nextPort_++);
        return loader;
    }

    static qv8dfu::sim::DeviceSpec slowToErase() {
        qv8dfu::sim::DeviceSpec spec;
        spec.erasePollTimeoutMs = 3000;
        return spec;
    }

    // vondrel-cli --json station with these arguments after the command, on the emulated bus.
    ChildStart station(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{VONDREL_CLI, "--json", "station"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return ChildStart{all, {"UMOCKDEV_DIR=" + testbed.rootDir()}, {}, std::nullopt, std::nullopt};
    }

    // The station's options for a be32 serial number at E100h counted from `first` in the counter.
    std::vector<std::string> numbered(const std::string& first) const {
        support::writeFile(counter, first + "\n");
        return {firmware, "--serial", "0xE100:be32", "--serial-file", counter, "--log", log};
    }

    // The firmware of a board as it comes, with a pattern over the first bytes of both sectors; without the
    // `left` bytes from `leftFrom`, if given: the file does not give them at all.
    std::string makeFirmware(const std::string& name, std::uint16_t leftFrom = 0,
                             std::uint16_t left = 0) const {
        EmulatedLoader model;
        srec::FlashImage image;
        const std::vector<std::uint8_t> now = model.loader().memory(0, image.size());
        std::copy(now.begin(), now.end(), image.begin());
        for (std::uint32_t offset = 0; offset < 0x100; ++offset) {
            image[kFirst + offset] = static_cast<std::uint8_t>(offset ^ 0x5A);
            image[0xE000 + offset] = static_cast<std::uint8_t>(offset * 3);
        }
        const std::string file = folder.file(name);
        if (left == 0) {
            srec::WriteS19File(image, file, kFirst, kLength);
            return file;
        }
        // The records before the gap without their end record, then those after it.
        std::string before = srec::formatS19(image, kFirst, leftFrom - kFirst);
        before.erase(before.rfind("S9"));
        const auto after = static_cast<std::uint16_t>(leftFrom + left);
        support::writeFile(file, before + srec::formatS19(image, after, kFirst + kLength - after));
        return file;
    }

    static std::vector<Json> events(const ChildProcess& child, const std::string& kind) {
        std::vector<Json> found;
        for (const std::string& line : child.outputLines()) {
            const Json parsed = eventOf(line);
            EXPECT_TRUE(parsed.is_object()) << "not a JSON event: " << line;
            if (parsed.value("event", "") == kind) {
                found.push_back(parsed);
            }
        }
        return found;
    }

    // The record's lines of one kind: "started" or "result".
    std::vector<Json> records(const std::string& kind) const {
        std::vector<Json> found;
        for (const std::string& line : linesOf(support::readFile(log))) {
            const Json parsed = eventOf(line);
            if (parsed.is_object() && parsed.value("event", "") == kind) {
                found.push_back(parsed);
            }
        }
        return found;
    }

    UsbTestbed testbed;
    support::TemporaryFolder folder;
    const std::string firmware = makeFirmware("firmware.s19");
    const std::string counter = folder.file("serial.txt");
    const std::string log = folder.file("boards.jsonl");

  private:
    std::list<EmulatedLoader> loaders_;
    std::uint8_t nextPort_ = 2;
};

// ---- A number given twice ----

struct CounterName {
    const char* name;
    // The name the station is given for the counter folder/serial.txt, made by `make` in the folder.
    std::function<std::string(const std::filesystem::path& folder)> make;
    bool fromTheFolder = false;  // the station runs in the folder, and the name is relative to it
};

class CounterNames : public StationProgram, public testing::WithParamInterface<CounterName> {};

// Another station holds the counter's lock, taken through its real name: a station that names the file
// otherwise waits for that lock too, says so, and gives the number once it is free.
TEST_P(CounterNames, MeanOneLock) {
    const CounterName& c = GetParam();
    const std::vector<std::string> options = numbered("5000");
    ChildStart start = station({"--count", "1"});
    start.arguments.insert(start.arguments.end(), options.begin(), options.end());
    *std::ranges::find(start.arguments, counter) = c.make(folder.path());
    if (c.fromTheFolder) {
        start.workingFolder = folder.path().string();
    }
    ChildProcess child(start);
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    HeldLock held(counter + ".lock");
    EmulatedLoader& board = plug();
    ASSERT_TRUE(child.waitForErrorLine(startingWith(kWaiting))) << child.errorText();
    EXPECT_EQ(board.loader().eraseCount(), 0u) << "written while another station held the counter";
    held.release();
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_EQ(events(child, "result").at(0)["serial"], 5000);
    EXPECT_EQ(support::readFile(counter), "5001\n");
}

INSTANTIATE_TEST_SUITE_P(
    StationProgram, CounterNames,
    testing::Values(
        CounterName{"TheRealName",
                    [](const std::filesystem::path& folder) { return (folder / "serial.txt").string(); }},
        CounterName{"ASymbolicLink",
                    [](const std::filesystem::path& folder) {
                        std::filesystem::create_symlink(folder / "serial.txt", folder / "link.txt");
                        return (folder / "link.txt").string();
                    }},
        CounterName{"ALinkedFolder",
                    [](const std::filesystem::path& folder) {
                        std::filesystem::create_directory_symlink(folder, folder / "line");
                        return (folder / "line" / "serial.txt").string();
                    }},
        CounterName{"ARelativeName", [](const std::filesystem::path&) { return std::string("./serial.txt"); },
                    true}),
    [](const auto& test) { return std::string(test.param.name); });

struct StopCase {
    const char* name;
    int signal;
    bool boardWaits;  // the lock is taken after the start, so that a board waits for its number
};

class StopWhileWaiting : public StationProgram, public testing::WithParamInterface<StopCase> {};

// The first signal ends the wait for a counter that another station holds: nothing touched, no number
// taken, and the station ends as a stop ends it while it waits for boards.
TEST_P(StopWhileWaiting, EndsTheWaitWithNothingTouched) {
    const StopCase& c = GetParam();
    std::optional<HeldLock> held;
    if (!c.boardWaits) {
        held.emplace(counter + ".lock");
    }
    ChildProcess child(station(numbered("5000")));
    if (c.boardWaits) {
        ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
        held.emplace(counter + ".lock");
    }
    EmulatedLoader& board = plug();
    ASSERT_TRUE(child.waitForErrorLine(startingWith(kWaiting))) << child.errorText();
    child.signal(c.signal);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_EQ(std::ranges::count_if(linesOf(child.errorText()), startingWith(kWaiting)), 1)
        << child.errorText();
    EXPECT_EQ(board.loader().eraseCount(), 0u);
    EXPECT_TRUE(events(child, "result").empty());
    EXPECT_EQ(events(child, "summary").at(0)["exit_code"], 0);
    EXPECT_EQ(support::readFile(counter), "5000\n");
}

INSTANTIATE_TEST_SUITE_P(StationProgram, StopWhileWaiting,
                         testing::Values(StopCase{"InterruptBeforeTheFirstBoard", SIGINT, false},
                                         StopCase{"TerminateBeforeTheFirstBoard", SIGTERM, false},
                                         StopCase{"InterruptABoardsWaitForItsNumber", SIGINT, true},
                                         StopCase{"TerminateABoardsWaitForItsNumber", SIGTERM, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- Refused before any board ----

struct StartRefusal {
    const char* name;
    const char* counterText;
    std::vector<std::string> options;  // after the firmware; "{counter}" stands for the counter file
    bool blankInformationBlock;        // the firmware leaves the board's information block blank
    bool secondName;                   // the counter file has a second name (a hard link)
    int exitCode;
    const char* said;
};

class RefusedBeforeAnyBoard : public StationProgram, public testing::WithParamInterface<StartRefusal> {};

TEST_P(RefusedBeforeAnyBoard, LeavesTheBoardAndTheCounterAsTheyWere) {
    const StartRefusal& c = GetParam();
    support::writeFile(counter, c.counterText);
    if (c.secondName) {
        std::filesystem::create_hard_link(counter, folder.file("other-name.txt"));
    }
    const std::string file =
        c.blankInformationBlock ? makeFirmware("without-block.s19", kInformationBlock, 8) : firmware;
    EmulatedLoader& board = plug();
    std::vector<std::string> arguments{file, "--include-attached", "--count", "1"};
    for (const std::string& option : c.options) {
        arguments.push_back(option == "{counter}" ? counter : option);
    }
    ChildProcess child(station(arguments));
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, c.exitCode)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_NE(child.errorText().find(c.said), std::string::npos) << child.errorText();
    EXPECT_EQ(board.loader().eraseCount(), 0u);
    EXPECT_EQ(support::readFile(counter), c.counterText);
}

const std::vector<std::string> kBe32 = {"--serial", "0xE100:be32", "--serial-file", "{counter}"};
constexpr const char* kInBlock = "would overwrite the board's information block (EFF3h-EFFAh)";

INSTANTIATE_TEST_SUITE_P(
    StationProgram, RefusedBeforeAnyBoard,
    testing::Values(StartRefusal{"ACounterWithTwoNames", "5000\n", kBe32, false, true, 3,
                                 "has 2 names (hard links)"},
                    StartRefusal{"ANumberInTheInformationBlock",
                                 "12345678\n",
                                 {"--serial", "0xEFF3:ascii:8", "--serial-file", "{counter}"},
                                 true,
                                 false,
                                 1,
                                 kInBlock},
                    StartRefusal{"ANumberInTheInformationBlockWithForce",
                                 "12345678\n",
                                 {"--serial", "0xEFF3:ascii:8", "--serial-file", "{counter}", "--force"},
                                 true,
                                 false,
                                 1,
                                 kInBlock},
                    StartRefusal{"ANumberOverItsLastByte",
                                 "7\n",
                                 {"--serial", "0xEFFA:le16", "--serial-file", "{counter}"},
                                 true,
                                 false,
                                 1,
                                 kInBlock},
                    StartRefusal{"Le16OfFFhBytesOnly",
                                 "65535\n",
                                 {"--serial", "0xE100:le16", "--serial-file", "{counter}"},
                                 false,
                                 false,
                                 1,
                                 "65535, does not fit le16 at E100h (at most 65534: 65535 "
                                 "would be FFFFh, which reads as blank flash)"},
                    StartRefusal{"Be32OfFFhBytesOnly", "4294967295\n", kBe32, false, false, 1,
                                 "4294967295, does not fit be32 at E100h (at most "
                                 "4294967294: 4294967295 would be FFFFFFFFh, which "
                                 "reads as blank flash)"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- A board without its record ----

// /dev/full takes the record's file but no byte of it.
TEST_F(StationProgram, ABoardWhoseStartCannotBeRecordedIsNotTouched) {
    ChildProcess child(station({firmware, "--count", "1", "--log", "/dev/full"}));
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    EmulatedLoader& board = plug();
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 3)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_NE(child.errorText().find("Cannot write file /dev/full: No space left on device"),
              std::string::npos)
        << child.errorText();
    EXPECT_EQ(board.loader().eraseCount(), 0u);
    EXPECT_EQ(events(child, "result").at(0)["outcome"], "failed");
    EXPECT_EQ(events(child, "summary").at(0)["exit_code"], 3);
}

// A file size limit (`ulimit -f`) lets the record's first bytes in and refuses the rest: the file is cut
// back to the length it had, and the board is not touched.
TEST_F(StationProgram, ARecordThatCannotBeWrittenWholeIsCutBackAndTheBoardIsNotTouched) {
    const std::string earlier = R"({"event":"result","board":"1-9","outcome":"done","host":"h",)"
                                R"("station_started":"2026-01-01T00:00:00.000Z"})"
                                "\n";
    support::writeFile(log, earlier);
    ChildStart start = station({firmware, "--count", "1", "--log", log});
    start.fileSizeLimit = earlier.size() + 40;
    ChildProcess child(start);
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    EmulatedLoader& board = plug();
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 3)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_NE(child.errorText().find("Cannot write file " + log + ": File too large"), std::string::npos)
        << child.errorText();
    EXPECT_EQ(support::readFile(log), earlier);
    EXPECT_EQ(board.loader().eraseCount(), 0u);
}

// Killed while it writes a board: the board's start is on record with its number, and the next station
// says so, records the board's outcome as unknown, and gives the next number.
TEST_F(StationProgram, ARestartRecordsTheOutcomeOfABoardKilledUnderWayAsUnknown) {
    std::vector<std::string> options = numbered("5000");
    options.insert(options.end(), {"--count", "1"});
    {
        ChildProcess killed(station(options));
        ASSERT_TRUE(killed.waitForOutputLine(stationState("started"))) << killed.errorText();
        plug(slowToErase());
        ASSERT_TRUE(killed.waitForOutputLine(erasing())) << killed.errorText();
        killed.signal(SIGKILL);
        const int status = killed.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << describeStatus(status);
    }
    const std::vector<Json> starts = records("started");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["board"], "1-2");
    EXPECT_EQ(starts[0]["serial"], 5000);
    EXPECT_TRUE(records("result").empty());
    EXPECT_EQ(support::readFile(counter), "5001\n");

    ChildProcess next(station(options));
    ASSERT_TRUE(next.waitForOutputLine(stationState("started"))) << next.errorText();
    plug();
    const int status = next.wait();
    ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << next.errorText();
    const std::vector<Json> warnings = events(next, "warning");
    ASSERT_EQ(warnings.size(), 1u) << next.errorText();
    EXPECT_EQ(warnings[0]["board"], "1-2");
    const std::string said = warnings[0]["message"];
    EXPECT_NE(said.find("holds serial number 5000 is unknown"), std::string::npos) << said;
    const std::vector<Json> results = records("result");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["outcome"], "unknown");
    for (const char* field : {"board", "serial", "image", "host", "station_started", "sequence"}) {
        EXPECT_EQ(results[0][field], starts[0][field]) << field;
    }
    EXPECT_EQ(results[1]["board"], "1-3");
    EXPECT_EQ(results[1]["outcome"], "done");
    EXPECT_EQ(results[1]["serial"], 5001);
    EXPECT_EQ(support::readFile(counter), "5002\n");
}

// A record that an earlier crash cut off is ended with a line end before the next one, and the station
// says so: every other line stays one JSON object.
TEST_F(StationProgram, ARecordCutOffByACrashIsNotGluedToTheNext) {
    const std::string whole = R"({"event":"result","board":"1-8","outcome":"done"})";
    const std::string cutOff = R"({"event":"result","board":"1-9","outco)";
    support::writeFile(log, whole + "\n" + cutOff);
    ChildProcess child(station({firmware, "--count", "1", "--log", log}));
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    plug();
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.errorText();
    const std::vector<Json> warnings = events(child, "warning");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0]["message"].get<std::string>().find("cut off"), std::string::npos) << warnings[0];
    const std::vector<std::string> lines = linesOf(support::readFile(log));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], whole);
    EXPECT_EQ(lines[1], cutOff);
    EXPECT_EQ(eventOf(lines[2])["event"], "started");
    EXPECT_EQ(eventOf(lines[3])["event"], "result");
}

// ---- An exit status that hides a failure ----

// The last board's number cannot be taken, and it is found only after the station has stopped taking
// boards (--count): the fault is said, and counts. (Another station holds the counter until then.)
TEST_F(StationProgram, AFaultOfTheLastBoardCountsInTheExitStatus) {
    support::writeFile(counter, "99\n");
    ChildProcess child(station(
        {firmware, "--count", "2", "--serial", "0xE100:ascii:2", "--serial-file", counter, "--log", log}));
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    plug();
    ASSERT_TRUE(child.waitForOutputLine(event("result"))) << child.errorText();
    HeldLock held(counter + ".lock");
    plug();
    ASSERT_TRUE(child.waitForOutputLine(stationState("stopping"))) << child.errorText();
    held.release();
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 1)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_NE(child.errorText().find("vondrel-cli: the next serial number in " + counter +
                                     ", 100, does not fit ascii:2 at E100h (at most 99)"),
              std::string::npos)
        << child.errorText();
    EXPECT_EQ(events(child, "summary").at(0)["exit_code"], 1);
    EXPECT_EQ(events(child, "station").back()["exit_code"], 1);
}

// The second signal aborts the board under way: its result, the summary and the program's status all
// give the code of a failed operation, not the signal's (the station ends on a signal as it should).
TEST_F(StationProgram, ABoardThatASecondSignalAbortsGivesItsCodeToTheStation) {
    ChildProcess child(station({firmware}));
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    plug(slowToErase());
    ASSERT_TRUE(child.waitForOutputLine(erasing())) << child.errorText();
    child.signal(SIGINT);
    // Two signals of one kind at once would be heard as one.
    ASSERT_TRUE(child.waitForOutputLine(stationState("stopping"))) << child.errorText();
    child.signal(SIGINT);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 1)) << describeStatus(status) << "\n" << child.errorText();
    const Json result = events(child, "result").at(0);
    EXPECT_EQ(result["outcome"], "interrupted");
    EXPECT_EQ(result["exit_code"], 1);
    EXPECT_EQ(events(child, "summary").at(0)["exit_code"], 1);
}

// ---- A number recorded only where it was written ----

struct Unwritten {
    const char* name;
    unsigned flashKb;
    bool blankInformationBlock;  // a guard refuses the file for sector 1
    bool numberTaken;            // the board got a number (and its start a record) before it was refused
};

class UnwrittenNumber : public StationProgram, public testing::WithParamInterface<Unwritten> {};

TEST_P(UnwrittenNumber, IsNotInTheBoardsResult) {
    const Unwritten& c = GetParam();
    support::writeFile(counter, "5000\n");
    const std::string file =
        c.blankInformationBlock ? makeFirmware("without-block.s19", kInformationBlock, 8) : firmware;
    ChildProcess child(
        station({file, "--count", "1", "--serial", "0xC100:be32", "--serial-file", counter, "--log", log}));
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    qv8dfu::sim::DeviceSpec spec;
    spec.flashKb = c.flashKb;
    EmulatedLoader& board = plug(spec);
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 1)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_EQ(board.loader().eraseCount(), 0u);
    const std::vector<Json> results = records("result");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["outcome"], "refused");
    EXPECT_EQ(results[0]["serial"], nullptr);
    const std::vector<Json> starts = records("started");
    ASSERT_EQ(starts.size(), c.numberTaken ? 1u : 0u);
    if (c.numberTaken) {
        EXPECT_EQ(starts[0]["serial"], 5000);
    }
    EXPECT_EQ(support::readFile(counter), c.numberTaken ? "5001\n" : "5000\n");
}

INSTANTIATE_TEST_SUITE_P(StationProgram, UnwrittenNumber,
                         testing::Values(Unwritten{"OnABoardTooSmallForIt", 8, false, false},
                                         Unwritten{"OnABoardThatAGuardRefuses", 16, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
