// SPDX-License-Identifier: MIT
// Stations of one production line, each vondrel-cli in a process of its own with boards on the emulated
// USB bus, and the line's database on a PostgreSQL server that the test starts: every number
// given once across the stations, no board touched without its row, the database going away under a
// running station, a station killed, and the line's commands on good and bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <list>
#include <set>

#include "ChildProcess.h"
#include "EmulatedLoader.h"
#include "EventLines.h"
#include "PostgresServer.h"
#include "UsbTestbed.h"
#include "line/LineAddress.h"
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
constexpr std::uint16_t kSerialAt = 0xE100;

std::function<bool(const std::string&)> stationState(const std::string& state) {
    return event("station", [state](const Json& station) { return station["state"] == state; });
}

std::function<bool(const std::string&)> erasing() {
    return event("progress", [](const Json& progress) {
        return progress["phase"].get<std::string>().starts_with("erasing");
    });
}

std::vector<Json> events(const ChildProcess& child, const std::string& kind) {
    std::vector<Json> found;
    for (const std::string& line : child.outputLines()) {
        const Json parsed = eventOf(line);
        if (parsed.is_object() && parsed.value("event", "") == kind) {
            found.push_back(parsed);
        }
    }
    return found;
}

bool says(const ChildProcess& child, const std::string& text) {
    return child.errorText().find(text) != std::string::npos;
}

// The emulated bus with the loaders plugged into it.
class Bench {
  public:
    EmulatedLoader& plug(const qv8dfu::sim::DeviceSpec& spec = {}) {
        EmulatedLoader& loader = loaders_.emplace_back(spec);
        testbed_.plug(loader, 1, nextPort_++);
        return loader;
    }
    std::string rootDir() const { return testbed_.rootDir(); }

  private:
    UsbTestbed testbed_;
    std::list<EmulatedLoader> loaders_;
    std::uint8_t nextPort_ = 2;
};

// The be32 serial number in a board's flash.
std::uint64_t serialIn(EmulatedLoader& board) {
    const std::vector<std::uint8_t> bytes = board.loader().memory(kSerialAt, 4);
    return (std::uint64_t{bytes[0]} << 24) | (std::uint64_t{bytes[1]} << 16) |
           (std::uint64_t{bytes[2]} << 8) | bytes[3];
}

qv8dfu::sim::DeviceSpec slowToErase() {
    qv8dfu::sim::DeviceSpec spec;
    spec.erasePollTimeoutMs = 3000;
    return spec;
}

class Line : public testing::Test {
  protected:
    static void SetUpTestSuite() { server = new linetest::PostgresServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // vondrel-cli --json with these arguments, on the bench's bus when one is given.
    static ChildStart program(const std::vector<std::string>& arguments, const Bench* bench = nullptr) {
        std::vector<std::string> all{VONDREL_CLI, "--json"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment;
        if (bench != nullptr) {
            environment.push_back("UMOCKDEV_DIR=" + bench->rootDir());
        }
        return ChildStart{all, environment, {}, std::nullopt, std::nullopt};
    }

    // Runs vondrel-cli to its end; its process, to read.
    static std::unique_ptr<ChildProcess> finished(const ChildStart& start, int& status) {
        auto child = std::make_unique<ChildProcess>(start);
        status = child->wait();
        return child;
    }

    void initLine(const std::vector<std::string>& options = {}) {
        std::vector<std::string> arguments{"line", "init", url};
        arguments.insert(arguments.end(), options.begin(), options.end());
        int status = 0;
        const auto child = finished(program(arguments), status);
        ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child->errorText();
    }

    // A station on the line writing the serial number as be32 at E100h.
    ChildStart station(const std::string& name, const Bench& bench,
                       const std::vector<std::string>& more) const {
        std::vector<std::string> arguments{"station",   firmware, "--line",   url,
                                           "--station", name,     "--serial", "0xE100:be32"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return program(arguments, &bench);
    }

    Json report() const {
        int status = 0;
        const auto child = finished(program({"line", "report", url}), status);
        EXPECT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child->errorText();
        const std::vector<Json> reports = events(*child, "report");
        return reports.empty() ? Json() : reports.front();
    }

    std::string makeFirmware() const {
        EmulatedLoader model;
        srec::FlashImage image;
        const std::vector<std::uint8_t> now = model.loader().memory(0, image.size());
        std::copy(now.begin(), now.end(), image.begin());
        for (std::uint32_t offset = 0; offset < 0x100; ++offset) {
            image[kFirst + offset] = static_cast<std::uint8_t>(offset ^ 0x5A);
        }
        const std::string file = folder.file("firmware.s19");
        srec::WriteS19File(image, file, kFirst, kLength);
        return file;
    }

    static linetest::PostgresServer* server;
    support::TemporaryFolder folder;
    const std::string firmware = makeFirmware();
    const std::string url = server->url(server->createDatabase());
    const std::string log = folder.file("boards.jsonl");
};

linetest::PostgresServer* Line::server = nullptr;

// Two stations, three boards arriving at once at each: six numbers, each once, each in its board's
// flash and in its board's row. The stations share the emulated bus: the second starts once the first
// has all its boards (which it leaves alone, as attached before its start) and takes its own while the
// first still writes.
TEST_F(Line, TwoStationsGiveSixBoardsSixNumbersEachInItsRow) {
    initLine({"--first", "1000"});
    Bench bench;
    std::vector<EmulatedLoader*> boards;
    ChildProcess a(station("a", bench, {"--count", "3"}));
    ASSERT_TRUE(a.waitForOutputLine(stationState("started"))) << a.errorText();
    for (int i = 0; i < 3; ++i) {
        boards.push_back(&bench.plug(slowToErase()));
    }
    ASSERT_TRUE(a.waitForOutputLine(stationState("stopping"))) << a.errorText();
    ChildProcess b(station("b", bench, {"--count", "3"}));
    ASSERT_TRUE(b.waitForOutputLine(stationState("started"))) << b.errorText();
    for (int i = 0; i < 3; ++i) {
        boards.push_back(&bench.plug());
    }
    std::set<std::uint64_t> numbers;
    for (ChildProcess* child : {&a, &b}) {
        const int status = child->wait();
        ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child->errorText();
        const Json started = events(*child, "station").at(0);
        EXPECT_EQ(started["station"], child == &a ? "a" : "b");
        EXPECT_EQ(started["line"], url);
        EXPECT_EQ(events(*child, "summary").at(0)["line"], url);
        for (const Json& result : events(*child, "result")) {
            EXPECT_EQ(result["outcome"], "done") << result;
            numbers.insert(result["serial"].get<std::uint64_t>());
        }
    }
    std::set<std::uint64_t> inFlash;
    for (EmulatedLoader* board : boards) {
        inFlash.insert(serialIn(*board));
    }
    EXPECT_EQ(numbers, (std::set<std::uint64_t>{1000, 1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(inFlash, numbers);
    const Json line = report();
    EXPECT_EQ(line["total"]["done"], 6) << line;
    EXPECT_EQ(line["total"]["serials"], Json::parse("[[1000,1005]]")) << line;
    ASSERT_EQ(line["stations"].size(), 2u) << line;
    for (const Json& counts : line["stations"]) {
        EXPECT_EQ(counts["done"], 3) << counts;
        EXPECT_EQ(counts["serials_used"], 3) << counts;
    }
    EXPECT_TRUE(line["failures"].empty()) << line;
}

// The server stops while a board is written: the next board is not touched, the station says why and
// ends with 3 once the first board is done; its outcome, kept in the local copy, goes into the database
// with `line sync`, once however often it runs.
TEST_F(Line, TheDatabaseAwayStopsTheStationAndSyncAddsTheMissingOutcomeOnce) {
    initLine();
    Bench bench;
    ChildProcess child(station("a", bench, {"--log", log}));
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    EmulatedLoader& first = bench.plug(slowToErase());
    ASSERT_TRUE(child.waitForOutputLine(erasing())) << child.errorText();
    server->stop();
    EmulatedLoader& next = bench.plug();
    const int status = child.wait();
    server->start();
    ASSERT_TRUE(exitedWith(status, 3)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_EQ(next.loader().eraseCount(), 0u) << "a board touched without its row";
    EXPECT_EQ(serialIn(first), 1u);
    EXPECT_TRUE(says(child, "lost the connection to the line's database")) << child.errorText();
    EXPECT_TRUE(says(child, "vondrel-cli line sync " + log)) << child.errorText();
    EXPECT_EQ(events(child, "summary").at(0)["exit_code"], 3);
    EXPECT_EQ(report()["total"]["unknown"], 1);

    for (const int added : {2, 0}) {
        int synced = 0;
        const auto sync = finished(program({"line", "sync", log, url}), synced);
        ASSERT_TRUE(exitedWith(synced, 0)) << describeStatus(synced) << "\n" << sync->errorText();
        EXPECT_EQ(events(*sync, "sync").at(0)["added"], added) << sync->outputLines().front();
    }
    const Json line = report();
    EXPECT_EQ(line["total"]["done"], 1) << line;
    EXPECT_EQ(line["total"]["unknown"], 0) << line;
    EXPECT_EQ(line["total"]["failed"], 1) << line;  // the board refused without its number
    EXPECT_EQ(line["total"]["serials"], Json::parse("[[1,1]]")) << line;
}

// A station killed while it writes a board: the row stays without an outcome, which the report shows as
// unknown with the board's number, and the number is never given again.
TEST_F(Line, AKilledStationLeavesAnUnknownRowAndItsNumberIsNotGivenAgain) {
    initLine({"--first", "50"});
    Bench bench;
    {
        ChildProcess killed(station("a", bench, {}));
        ASSERT_TRUE(killed.waitForOutputLine(stationState("started"))) << killed.errorText();
        bench.plug(slowToErase());
        ASSERT_TRUE(killed.waitForOutputLine(erasing())) << killed.errorText();
        killed.signal(SIGKILL);
        const int status = killed.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << describeStatus(status);
    }
    const Json line = report();
    EXPECT_EQ(line["total"]["unknown"], 1) << line;
    ASSERT_EQ(line["failures"].size(), 1u) << line;
    EXPECT_EQ(line["failures"][0]["outcome"], "unknown");
    EXPECT_EQ(line["failures"][0]["serial"], 50);
    EXPECT_EQ(line["failures"][0]["board"], "1-2");

    ChildProcess next(station("a", bench, {"--count", "1"}));
    ASSERT_TRUE(next.waitForOutputLine(stationState("started"))) << next.errorText();
    EmulatedLoader& board = bench.plug();
    const int status = next.wait();
    ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << next.errorText();
    EXPECT_EQ(serialIn(board), 51u);
    EXPECT_EQ(report()["total"]["unknown"], 1);
}

// The last number given: the next board is not touched, and the station says why.
TEST_F(Line, UsedUpNumbersTouchNoBoard) {
    initLine({"--first", "7", "--last", "7"});
    Bench bench;
    ChildProcess child(station("a", bench, {"--count", "2"}));
    ASSERT_TRUE(child.waitForOutputLine(stationState("started"))) << child.errorText();
    EmulatedLoader& first = bench.plug();
    ASSERT_TRUE(child.waitForOutputLine(event("result"))) << child.errorText();
    EmulatedLoader& second = bench.plug();
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 1)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_EQ(serialIn(first), 7u);
    EXPECT_EQ(second.loader().eraseCount(), 0u);
    EXPECT_TRUE(says(child, "the line's serial numbers are used up: 7 to 7 have all been given"))
        << child.errorText();

    // A station that starts on a line with no number left says so before any board.
    int refused = 0;
    const auto late = finished(station("b", bench, {"--count", "1"}), refused);
    EXPECT_TRUE(exitedWith(refused, 1)) << describeStatus(refused) << "\n" << late->errorText();
    EXPECT_TRUE(events(*late, "station").empty());
    EXPECT_TRUE(says(*late, "used up")) << late->errorText();
}

// A second init changes nothing and says so; the line keeps its first numbers.
TEST_F(Line, InitTwiceChangesNothing) {
    initLine({"--first", "10", "--last", "20"});
    for (int run = 0; run < 2; ++run) {
        int status = 0;
        const auto child = finished(program({"line", "init", url, "--first", "500"}), status);
        ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child->errorText();
        const Json line = events(*child, "line").at(0);
        EXPECT_EQ(line["created"], false);
        EXPECT_EQ(line["numbers"], Json::parse(R"({"first":10,"last":20,"next":10})"));
        const std::string warning = events(*child, "warning").at(0)["message"];
        EXPECT_NE(warning.find("apply to a new line only"), std::string::npos) << warning;
    }
}

struct Refusal {
    const char* name;
    // The arguments after --json; {url}, {unreachable} and {firmware} stand for the test's.
    std::vector<std::string> arguments;
    // The password file that the program is given; empty: the server's.
    std::string passwordFile;
    int exitCode;
    const char* said;
};

class Refusals : public Line, public testing::WithParamInterface<Refusal> {};

// Each bad input ends the program with its code and a message that says what to do; no station starts.
TEST_P(Refusals, SayWhyAndEnd) {
    const Refusal& r = GetParam();
    initLine();
    std::vector<std::string> arguments;
    for (const std::string& argument : r.arguments) {
        arguments.push_back(argument == "{url}"           ? url
                            : argument == "{unreachable}" ? server->unreachableAddress()
                            : argument == "{firmware}"    ? firmware
                                                          : argument);
    }
    Bench bench;
    ChildStart start = program(arguments, &bench);
    if (r.passwordFile == "wrong") {
        start.environment.push_back("PGPASSFILE=" + server->wrongPasswordFile().string());
    } else if (r.passwordFile == "none") {
        start.environment.push_back("PGPASSFILE=" + folder.file("no-such-file"));
    }
    int status = 0;
    const auto child = finished(start, status);
    EXPECT_TRUE(exitedWith(status, r.exitCode)) << describeStatus(status) << "\n" << child->errorText();
    EXPECT_TRUE(says(*child, r.said)) << child->errorText();
    EXPECT_TRUE(events(*child, "station").empty());
    EXPECT_EQ(events(*child, "summary").at(0)["exit_code"], r.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Line, Refusals,
    testing::Values(
        Refusal{"InitUnreachable",
                {"line", "init", "{unreachable}"},
                "",
                3,
                "cannot connect to the line's database"},
        Refusal{"StationUnreachable",
                {"station", "{firmware}", "--line", "{unreachable}"},
                "",
                3,
                "cannot connect to the line's database"},
        Refusal{"WrongPassword", {"line", "report", "{url}"}, "wrong", 3, "refused the login"},
        Refusal{
            "NoPassword", {"line", "init", "{url}"}, "none", 3, "asks for a password, and none was found"},
        Refusal{"PasswordInTheAddress",
                {"line", "report", "host=localhost password=secret"},
                "",
                2,
                "carries a password"},
        Refusal{"FirstPastLast",
                {"line", "init", "{url}", "--first", "9", "--last", "8"},
                "",
                2,
                "is past --last"},
        Refusal{"NoLineThere",
                {"station", "{firmware}", "--line", "dbname=postgres host=/nowhere"},
                "",
                3,
                "cannot connect"},
        Refusal{
            "CounterAndLine",
            {"station", "{firmware}", "--line", "{url}", "--serial", "0xE100:be32", "--serial-file", "n.txt"},
            "",
            2,
            "excludes"},
        Refusal{"SerialWithoutSource",
                {"station", "{firmware}", "--serial", "0xE100:be32"},
                "",
                2,
                "--serial takes its numbers from a counter file"},
        Refusal{"ABadTime",
                {"line", "report", "{url}", "--since", "soon"},
                "",
                2,
                "is no time that the database reads"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
