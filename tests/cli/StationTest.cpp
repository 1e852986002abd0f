// SPDX-License-Identifier: MIT
// vondrel-cli station on the simulated bus, in this process: boards written as they are plugged in, one
// by one and several at once, each once per arrival and with its own serial number; the boards that
// were there before left alone; the record of each board; stopping.
#include <algorithm>
#include <set>

#include "CliFixture.h"
#include "Sha256.h"
#include "StationRun.h"
#include "srec/S19Writer.h"

namespace clitest {
namespace {

using qv8dfu::sim::DeviceId;
using qv8dfu::sim::DeviceSpec;

// Every test puts the serial number here, inside the range C000h to EFFFh that the written sectors
// cover.
constexpr std::uint16_t kSerialAddress = 0xE100;

// Call firmware() first in each test: it fills image_, which expectWritten and imageDigest compare
// against. `counter` and `log` are paths in the test's own folder.
class Station : public CliTest {
  public:
    // The firmware of a board like the ones plugged in: made from a board that is unplugged again.
    std::string firmware() {
        // A model board is attached only long enough to build the firmware from it. It is then
        // detached so the station neither writes it nor leaves it alone, and a board attached
        // later gets port 0-1 again.
        const DeviceId model = bus.attach();
        image_ = firmwareImage(model);
        std::string path = firmwareFile(model, "firmware.s19");
        bus.detach(model);
        return path;
    }

    // The station's options for a be32 serial number at E100h counted from `first`, and a record.
    std::vector<std::string> numbered(std::uint64_t first) {
        // The counter file holds the next number to give; the station raises it by one for each
        // board it numbers.
        support::writeFile(counter, std::to_string(first) + "\n");
        return {"--serial", "0xE100:be32", "--serial-file", counter, "--log", log};
    }

    // The board holds the firmware, with this number at E100h.
    void expectWritten(DeviceId board, std::uint32_t number) {
        srec::FlashImage expected = image_;
        for (std::size_t i = 0; i < 4; ++i) {
            // Big-endian, most significant byte first: 1000 = 0x000003E8 becomes 00 00 03 E8 at
            // E100h to E103h.
            expected[kSerialAddress + i] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
        }
        // 0x3000 bytes from C000h cover C000h to EFFFh, the same two sectors that imageDigest
        // hashes.
        std::vector<std::uint8_t> flash = memory(board, 0xC000, 0x3000);
        EXPECT_TRUE(std::equal(flash.begin(), flash.end(), expected.begin() + 0xC000))
            << "board " << board << " does not hold the firmware with serial " << number;
    }

    // Boards plugged in together, each busy for its two erases of 200 ms.
    std::vector<DeviceId> plugInSlowBoards(int count) {
        DeviceSpec slow;
        // Each erase is polled for 200 ms. That keeps the boards busy long enough for the station
        // to have all of them under way at once.
        slow.erasePollTimeoutMs = 200;
        std::vector<DeviceId> boards;
        for (int i = 0; i < count; ++i) {
            boards.push_back(bus.attach(slow));
        }
        return boards;
    }

    // The record's lines of one kind: "started" or "result".
    std::vector<Json> logLines(const std::string& kind) const {
        // The record file is read whole and filtered to one event kind.
        CliRun lines;
        lines.out = support::readFile(log);
        return lines.events(kind);
    }

    // SHA-256 of both sectors of a 16 KB board as the firmware gives them.
    std::string imageDigest() const {
        cli::Sha256 digest;
        digest.update(std::span(image_).subspan(0xC000, 0x3000));
        return cli::Sha256::hex(digest.finish());
    }

    std::string counter = folder.file("serial.txt");
    std::string log = folder.file("station.jsonl");

  private:
    srec::FlashImage image_{};
};

// `arguments` is taken by value so a braced list can be extended and returned.
std::vector<std::string> plus(std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

TEST_F(Station, BoardsPluggedInOneByOneGetTheFirmwareAndANumberEachAndABoardOnTheBenchIsLeftAlone) {
    const std::string file = firmware();
    // Attached before the station starts and without --include-attached, so the station must list
    // it as left alone and never erase it.
    const DeviceId bench = bus.attach();
    const std::vector<std::uint8_t> benchFlash = memory(bench, 0xC000, 0x3000);
    StationRun station(plus({"station", file, "--count", "3"}, numbered(1000)));
    const Json started = station.waitForStation("started");
    // The bench board is 0-1 because the model board that held that port was detached.
    EXPECT_EQ(started["left_alone"], Json::array({"0-1"}));

    std::vector<DeviceId> boards;
    for (int i = 0; i < 3; ++i) {
        // Each board is plugged in only after the previous result, so ports 0-2, 0-3 and 0-4 get
        // 1000, 1001 and 1002 in that order.
        boards.push_back(bus.attach());
        const std::string port = "0-" + std::to_string(i + 2);
        EXPECT_EQ(station.waitForResult(port)["serial"], 1000 + i) << port;
    }
    CliRun run = station.finish();
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

    for (int i = 0; i < 3; ++i) {
        expectWritten(boards[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(1000 + i));
        const Json result = run.resultOf("0-" + std::to_string(i + 2));
        EXPECT_EQ(result["verify"]["matches"], true);
    }
    EXPECT_EQ(bus.eraseCount(bench), 0u);
    EXPECT_EQ(memory(bench, 0xC000, 0x3000), benchFlash);
    // Three numbers given from 1000, so the counter holds the next one, 1003.
    EXPECT_EQ(support::readFile(counter), "1003\n");
    EXPECT_EQ(run.events("arrived").size(), 3u);

    // Two lines per board: its start, before it was touched, and its result event with the station's
    // fields; each as the station printed it.
    const std::vector<Json> lines = logLines("result");
    const std::vector<Json> starts = logLines("started");
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(starts.size(), 3u);
    // The record's start lines must equal the "started" events printed on stdout, field by field.
    EXPECT_EQ(starts, run.events("started"));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json& line = lines[i];
        const Json result = run.resultOf(line["board"]);
        EXPECT_EQ(line, result);
        EXPECT_EQ(line["outcome"], "done");
        EXPECT_EQ(line["image"], imageDigest());
        // All results carry the same station start as the first one.
        EXPECT_EQ(line["station_started"], lines.front()["station_started"]);
        EXPECT_FALSE(line["host"].get<std::string>().empty());
        // UTC, ISO 8601 with milliseconds.
        EXPECT_EQ(line["time"].get<std::string>().size(), std::string("2026-03-01T08:15:02.125Z").size());
        EXPECT_EQ(line["time"].get<std::string>().back(), 'Z');
        // The start names the same board, number, image, station and place in the station's count.
        for (const char* field : {"board", "serial", "image", "host", "station_started", "sequence"}) {
            EXPECT_EQ(starts[i][field], line[field]) << field;
        }
        EXPECT_EQ(line["sequence"], i + 1);
        // Fixed-width ISO timestamps sort as strings in time order, so a start never comes after
        // its result.
        EXPECT_LE(starts[i]["time"].get<std::string>(), line["time"].get<std::string>());
    }
    const Json ended = run.events("station").back();
    EXPECT_EQ(ended["state"], "ended");
    EXPECT_EQ(ended["handled"], 3);
    EXPECT_EQ(ended["done"], 3);
    // The summary is always the final event, after the station's "ended" event.
    EXPECT_EQ(run.events().back()["event"], "summary");
}

TEST_F(Station, BoardsPluggedInTogetherAreWrittenAtOnceEachWithItsOwnNumber) {
    const std::string file = firmware();
    StationRun station(plus({"station", file, "--count", "3"}, numbered(7)));
    station.waitForStation("started");
    // If the station waited for one board before the next, a result would come before another board's
    // first step.
    const std::vector<DeviceId> boards = plugInSlowBoards(3);
    CliRun run = station.finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::vector<Json> events = run.events();
    // The projection compares each event's "event" field. firstResult is the first result or
    // end().
    auto firstResult = std::ranges::find(events, Json("result"), [](const Json& e) { return e["event"]; });
    for (const char* port : {"0-1", "0-2", "0-3"}) {
        // Each port must show a progress event before the first result; otherwise that board had
        // not started.
        EXPECT_NE(std::find_if(events.begin(), firstResult,
                               [&](const Json& e) { return e["event"] == "progress" && e["board"] == port; }),
                  firstResult)
            << port << " had not started when the first board was done";
    }
    std::set<std::uint32_t> numbers;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const std::uint32_t number = run.resultOf("0-" + std::to_string(i + 1))["serial"];
        numbers.insert(number);
        expectWritten(boards[i], number);
    }
    // Which board gets which number is not fixed, so the numbers are compared as a set: 7, 8 and
    // 9, with the counter at 10.
    EXPECT_EQ(numbers, (std::set<std::uint32_t>{7, 8, 9}));
    EXPECT_EQ(support::readFile(counter), "10\n");
    // The station's own boards take their numbers in turn: no other station holds the file.
    EXPECT_EQ(run.err.find("waiting for the serial number file"), std::string::npos) << run.err;
}

TEST_F(Station,
       BoardsAttachedAtTheStartAreWrittenOnceWithIncludeAttachedAndABoardThatStaysIsNotWrittenAgain) {
    const std::string file = firmware();
    std::vector<DeviceId> boards{bus.attach(), bus.attach()};
    // No --serial, so no counter is used. --include-attached makes both boards already plugged in
    // count as arrivals.
    StationRun station({"station", file, "--count", "3", "--include-attached"});
    EXPECT_EQ(station.waitForStation("started")["left_alone"], Json::array());
    station.waitForResult("0-1");
    station.waitForResult("0-2");
    // A third board changes the device list while the first two stay plugged in.
    boards.push_back(bus.attach());
    CliRun run = station.finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* port : {"0-1", "0-2", "0-3"}) {
        run.resultOf(port);  // exactly one each
    }
    for (DeviceId board : boards) {
        // A second write of a board would show 4 erases, not 2.
        EXPECT_EQ(bus.eraseCount(board), 2u) << "board " << board << ": one write erases both sectors once";
    }
}

TEST_F(Station, ABoardUnpluggedAndPluggedInAgainIsWrittenAgainWithTheNextNumber) {
    const std::string file = firmware();
    StationRun station(plus({"station", file, "--count", "2"}, numbered(41)));
    station.waitForStation("started");
    const DeviceId first = bus.attach();
    EXPECT_EQ(station.waitForResult("0-1")["serial"], 41);
    bus.detach(first);
    // The test waits for the station to see the board leave before plugging it in again. Only then
    // is the next attach on 0-1 a new arrival rather than the same one.
    station.waitFor("left", [](const Json& e) { return e["event"] == "left" && e["board"] == "0-1"; });
    const DeviceId again = bus.attach();
    // The second result on port 0-1 takes the next number, 41 + 1 = 42.
    EXPECT_EQ(station.waitForResult("0-1", 2)["serial"], 42);
    CliRun run = station.finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expectWritten(again, 42);
    // One start and one result in the record for each arrival, so two of each.
    EXPECT_EQ(logLines("started").size(), 2u);
    EXPECT_EQ(logLines("result").size(), 2u);
}

TEST_F(Station, AFailingBoardKeepsItsNumberAndTheOthersAreWritten) {
    const std::string file = firmware();
    StationRun station(plus({"station", file, "--count", "3"}, numbered(500)));
    station.waitForStation("started");
    const std::vector<DeviceId> boards = plugInSlowBoards(3);
    // Programmed while the board still erases: its verify finds the flipped bit.
    bus.corruptProgrammedByte(boards[1], 0xC013);
    CliRun run = station.finish();
    // The test expects exit status 5 when a board fails its verify while the others are done.
    EXPECT_EQ(run.exitCode, 5) << run.err;

    std::set<std::uint64_t> numbers;
    for (const Json& line : logLines("result")) {
        numbers.insert(line["serial"].get<std::uint64_t>());
        // The failing board still uses its number: all of 500 to 502 appear in the record and the
        // counter ends at 503.
        EXPECT_EQ(line["outcome"], line["board"] == "0-2" ? "verify-mismatch" : "done") << line["board"];
    }
    EXPECT_EQ(numbers, (std::set<std::uint64_t>{500, 501, 502}));
    EXPECT_EQ(support::readFile(counter), "503\n");
    const Json ended = run.events("station").back();
    EXPECT_EQ(ended["done"], 2);
    EXPECT_EQ(ended["failed"], 1);
}

TEST_F(Station, CountEndsTheStationAndLeavesTheBoardsAfterItAlone) {
    const std::string file = firmware();
    StationRun station(plus({"station", file, "--count", "2"}, numbered(1)));
    station.waitForStation("started");
    // Three boards for a count of two: exactly two are erased, and the counter moves from 1 to 3.
    std::vector<DeviceId> boards{bus.attach(), bus.attach(), bus.attach()};
    CliRun run = station.finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.events("result").size(), 2u);
    const auto erased =
        std::ranges::count_if(boards, [&](DeviceId board) { return bus.eraseCount(board) > 0; });
    EXPECT_EQ(erased, 2);
    EXPECT_EQ(support::readFile(counter), "3\n");
    // Station events are ordered: [0] started, [1] stopping with its reason, then ended.
    EXPECT_EQ(run.events("station")[1]["reason"], "count");
}

// A serial format, the number in the counter, and the bytes expected at E100h.
struct FormatCase {
    const char* format;
    std::uint64_t number;
    std::vector<std::uint8_t> bytes;
};

class SerialFormats : public Station, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SerialFormats, AreWrittenAtTheAddressAndReadBackByVerify) {
    const FormatCase& c = GetParam();
    const std::string file = firmware();
    const DeviceId board = bus.attach();
    // Written without a newline, while the station writes the next number back followed by "\n".
    support::writeFile(counter, std::to_string(c.number));
    CliRun run = runCli({"--json", "station", file, "--include-attached", "--count", "1", "--serial",
                         std::string("0xE100:") + c.format, "--serial-file", counter});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(memory(board, kSerialAddress, c.bytes.size()), c.bytes);
    // The byte after the number stays blank.
    EXPECT_EQ(memory(board, static_cast<std::uint16_t>(kSerialAddress + c.bytes.size()), 1)[0], 0xFF);
    const Json result = run.resultOf("0-1");
    EXPECT_EQ(result["serial"], c.number);
    EXPECT_EQ(result["verify"]["matches"], true);
    EXPECT_EQ(support::readFile(counter), std::to_string(c.number + 1) + "\n");
}

// le16 puts 0x1234 as 34 12 and be16 as 12 34. ascii:6 writes 4711 zero-padded to six digits.
INSTANTIATE_TEST_SUITE_P(Cli, SerialFormats,
                         ::testing::Values(FormatCase{"le16", 0x1234, {0x34, 0x12}},
                                           FormatCase{"be16", 0x1234, {0x12, 0x34}},
                                           FormatCase{"le32", 0x12345678, {0x78, 0x56, 0x34, 0x12}},
                                           FormatCase{"be32", 0x12345678, {0x12, 0x34, 0x56, 0x78}},
                                           FormatCase{"ascii:6", 4711, {'0', '0', '4', '7', '1', '1'}}),
                         [](const auto& test) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so "ascii:6" becomes "ascii6".
                             std::string name = test.param.format;
                             std::erase(name, ':');
                             return name;
                         });

// Refusals before any board is touched: the station does not start.
struct RefusalCase {
    // Used as the gtest name of the case.
    const char* name;
    std::vector<std::string> options;  // after the firmware; {counter} stands for the counter file
    // The exit statuses expected here: 1 for refusals about the image or the number, 2 for bad
    // options, 3 for files that cannot be used.
    int exitCode;
    // A part of standard error that must appear.
    const char* said;
    // Written to the counter before the run and expected there unchanged afterwards.
    const char* counterText = "1\n";
};

class Refusals : public Station, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, EndTheStationBeforeAnyBoard) {
    const RefusalCase& c = GetParam();
    const std::string file = firmware();
    const DeviceId board = bus.attach();
    support::writeFile(counter, c.counterText);
    std::vector<std::string> arguments{"--json", "station", file, "--include-attached", "--count", "1"};
    for (const std::string& option : c.options) {
        // Options are passed through as given, except the placeholder, which becomes this test's
        // counter path.
        arguments.push_back(option == "{counter}" ? counter : option);
    }
    CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // A refusal means no erase, no result event and an untouched counter.
    EXPECT_EQ(bus.eraseCount(board), 0u);
    EXPECT_TRUE(run.events("result").empty());
    EXPECT_EQ(support::readFile(counter), c.counterText);
}

// ascii:2 allows at most 99, so a counter of 100 is refused. be32 at FFFEh would need four bytes
// past the 16-bit address space.
INSTANTIATE_TEST_SUITE_P(
    Cli, Refusals,
    ::testing::Values(
        RefusalCase{"SerialWhereTheFileHasData",
                    {"--serial", "0xE000:le16", "--serial-file", "{counter}"},
                    1,
                    "not blank where the serial number goes (le16 at E000h): E000h holds 01h"},
        RefusalCase{"SerialInTheLoader",
                    {"--serial", "0xF100:le32", "--serial-file", "{counter}"},
                    1,
                    "reaches F100h, which lies in no sector being written"},
        RefusalCase{"SerialInASectorNotWritten",
                    {"-s", "2", "--serial", "0xE100:be32", "--serial-file", "{counter}"},
                    1,
                    "reaches E100h, which lies in no sector being written"},
        RefusalCase{"NumberTooLargeForTheFormat",
                    {"--serial", "0xE100:ascii:2", "--serial-file", "{counter}"},
                    1,
                    "100, does not fit ascii:2 at E100h (at most 99)",
                    "100"},
        RefusalCase{"CounterWithoutANumber",
                    {"--serial", "0xE100:be32", "--serial-file", "{counter}"},
                    3,
                    "does not hold a number",
                    "next: 12\n"},
        RefusalCase{"SerialWithoutItsFile", {"--serial", "0xE100:be32"}, 2, "--serial-file"},
        RefusalCase{"UnknownFormat", {"--serial", "0xE100:be24", "--serial-file", "{counter}"}, 2, "be24"},
        RefusalCase{"AddressBeyondTheAddressSpace",
                    {"--serial", "0xFFFE:be32", "--serial-file", "{counter}"},
                    2,
                    "0xFFFE:be32"},
        RefusalCase{"MissingCounterFile",
                    {"--serial", "0xE100:be32", "--serial-file", "no-such-counter.txt"},
                    3,
                    "Cannot open file no-such-counter.txt"},
        RefusalCase{"LogThatCannotBeOpened", {"--log", "."}, 3, "Cannot open file ."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Station, ForceStartsWithTheSerialOverTheFilesData) {
    const std::string file = firmware();
    const DeviceId board = bus.attach();
    // 258 = 0x0102, so be16 writes 01 02 at E000h over the firmware's own bytes there.
    support::writeFile(counter, "258");
    CliRun run = runCli({"--json", "station", file, "--include-attached", "--count", "1", "--serial",
                         "0xE000:be16", "--serial-file", counter, "--force"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(memory(board, 0xE000, 2), (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_EQ(run.resultOf("0-1")["verify"]["matches"], true);
}

// Two attached boards with the counter at 65534. The first board gets 65534; the next number,
// 65535, would be FFFFh and is refused.
TEST_F(Station, ANumberThatNoLongerFitsStopsTheStationBeforeTheNextBoardIsTouched) {
    const std::string file = firmware();
    std::vector<DeviceId> boards{bus.attach(), bus.attach()};
    support::writeFile(counter, "65534");
    CliRun run = runCli({"--json", "station", file, "--include-attached", "--serial", "0xE100:le16",
                         "--serial-file", counter});
    EXPECT_EQ(run.exitCode, 1) << run.out;
    const std::string said =
        "65535, does not fit le16 at E100h (at most 65534: 65535 would be FFFFh, which reads "
        "as blank flash)";
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    // The board that would have got it is not touched, and its result says why.
    const std::vector<Json> results = run.events("result");
    ASSERT_EQ(results.size(), 2u);
    const auto done = std::ranges::find(results, Json("done"), [](const Json& r) { return r["outcome"]; });
    ASSERT_NE(done, results.end()) << run.out;
    EXPECT_EQ((*done)["serial"], 65534);
    // Results arrive in no fixed order, so the refused board is whichever result is not the done
    // one.
    const Json& refused = done == results.begin() ? results[1] : results[0];
    EXPECT_EQ(refused["outcome"], "failed");
    EXPECT_EQ(refused["serial"], nullptr);
    EXPECT_NE(refused["message"].get<std::string>().find(said), std::string::npos) << refused;
    // Exactly one of the two boards is never erased.
    EXPECT_EQ(std::ranges::count_if(boards, [&](DeviceId board) { return bus.eraseCount(board) == 0; }), 1);
    // The counter moves past 65534 to 65535, the number that was refused.
    EXPECT_EQ(support::readFile(counter), "65535\n");
    EXPECT_EQ(run.events("station")[1]["reason"], "error");
}

TEST_F(Station, TextModePrintsALinePerBoardWithItsNumber) {
    const std::string file = firmware();
    bus.attach();
    support::writeFile(counter, "9");
    // Without --json, the station prints text lines rather than events.
    CliRun run = runCli({"station", file, "--include-attached", "--count", "1", "--serial", "0xE100:ascii:4",
                         "--serial-file", counter});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("0-1  done  serial 9  "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("station: 1 board(s) handled: 1 done, 0 failed"), std::string::npos) << run.out;
}

#ifndef _WIN32
// /dev/full opens for appending, and every write to it fails: Linux's device without space.
TEST_F(Station, ABoardWhoseStartCannotBeRecordedIsNotTouchedAndTheStationStops) {
    const std::string file = firmware();
    // Each write to /dev/full fails, so the start line of the first board cannot be recorded.
    StationRun station({"station", file, "--log", "/dev/full"});
    station.waitForStation("started");
    const DeviceId board = bus.attach();
    CliRun run = station.finish();
    EXPECT_EQ(run.exitCode, 3) << run.out;
    EXPECT_NE(run.err.find("Cannot write file /dev/full"), std::string::npos) << run.err;
    // The board gets a failed result and is never erased, because its start never reached the
    // record.
    EXPECT_EQ(run.resultOf("0-1")["outcome"], "failed");
    EXPECT_EQ(bus.eraseCount(board), 0u);
    const std::vector<Json> states = run.events("station");
    // Three station events: started, stopping with reason "error", then ended with one board
    // handled.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[1]["reason"], "error");
    EXPECT_EQ(states[2]["handled"], 1);
}
#endif

// What a station finds unfinished in its record must be left by a station that has ended.
TEST_F(Station, ASecondStationOnTheSameRecordDoesNotStart) {
    // While the first station holds the record, a second one on the same file exits 3 before
    // starting.
    const std::string file = firmware();
    StationRun first({"station", file, "--log", log});
    first.waitForStation("started");
    const CliRun second = runCli({"--json", "station", file, "--log", log});
    EXPECT_EQ(second.exitCode, 3) << second.out;
    EXPECT_NE(second.err.find("Cannot open file " + log + ": another station keeps its record in it"),
              std::string::npos)
        << second.err;
    // A single stop ends the first station's waiting; with no boards under way it exits 0.
    first.requestStop();
    EXPECT_EQ(first.finish().exitCode, 0);
}

// Progress phases start with "erasing", as in "erasing sector 1"; only progress events of the
// named board count.
bool isErasing(const Json& event, const std::string& board) {
    return event["event"] == "progress" && event["board"] == board &&
           event["phase"].get<std::string>().starts_with("erasing");
}

TEST_F(Station, AStopLetsTheBoardsUnderWayFinish) {
    const std::string file = firmware();
    DeviceSpec slow;
    // 500 ms erases keep both boards under way when the stop arrives.
    slow.erasePollTimeoutMs = 500;
    std::vector<DeviceId> boards{bus.attach(slow), bus.attach(slow)};
    StationRun station({"station", file, "--include-attached"});
    for (const char* port : {"0-1", "0-2"}) {
        station.waitFor("erasing", [&](const Json& e) { return isErasing(e, port); });
    }
    // One stop ends the waiting only: both boards finish as done, the exit status is 0, and
    // "under_way" reports 2.
    station.requestStop();
    CliRun run = station.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json stopping = run.events("station")[1];
    EXPECT_EQ(stopping["state"], "stopping");
    EXPECT_EQ(stopping["reason"], "signal");
    EXPECT_EQ(stopping["under_way"], 2);
    for (const char* port : {"0-1", "0-2"}) {
        EXPECT_EQ(run.resultOf(port)["outcome"], "done") << port;
    }
}

TEST_F(Station, ASecondStopAbortsTheBoardsUnderWay) {
    const std::string file = firmware();
    DeviceSpec slow;
    slow.erasePollTimeoutMs = 500;
    bus.attach(slow);
    StationRun station({"station", file, "--include-attached"});
    station.waitFor("erasing", [](const Json& e) { return isErasing(e, "0-1"); });
    // The second stop aborts the board in the middle of its erase, so the exit status is 1 and the
    // outcome is "interrupted".
    station.requestStop();
    station.requestStop();
    CliRun run = station.finish();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.resultOf("0-1")["outcome"], "interrupted");
}

}  // namespace
}  // namespace clitest
