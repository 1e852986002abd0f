// SPDX-License-Identifier: MIT
// vondrel-cli station as processes of their own on simulated boards: two stations on one serial number
// file at once, a station killed while it writes a board, and SIGTERM while boards are under way.
#include <csignal>
#include <set>

#include "ChildProcess.h"
#include "CliFixture.h"

namespace clitest {
namespace {

constexpr std::chrono::seconds kPatience{60};

class StationProcess : public CliTest {
  public:
    // The firmware of the simulated boards, made from one in this process.
    std::string firmware() {
        const qv8dfu::sim::DeviceId model = bus.attach();
        return firmwareFile(model, "firmware.s19");
    }

    // A device file of `count` boards whose erases take `eraseMs` each.
    std::string boards(const std::string& name, int count, unsigned eraseMs) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += "device\nerase-poll-ms " + std::to_string(eraseMs) + "\n";
        }
        const std::string path = folder.file(name);
        support::writeFile(path, text);
        return path;
    }

    // A station on the boards of a device file, all of them attached at its start.
    std::unique_ptr<ChildProcess> station(const std::string& name, const std::string& devices,
                                          std::vector<std::string> options) {
        std::vector<std::string> arguments{"--simulator", devices,       "--json",
                                           "station",     firmwareFile_, "--include-attached"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return std::make_unique<ChildProcess>(VONDREL_CLI_PATH, arguments, folder.file(name + ".out"),
                                              folder.file(name + ".err"));
    }

    // The record's lines of one kind: "started" or "result".
    std::vector<Json> lines(const std::string& path, const std::string& kind) const {
        CliRun run;
        run.out = support::readFile(path);
        return run.events(kind);
    }

    std::string firmwareFile_ = firmware();
    std::string counter = folder.file("serial.txt");
};

TEST_F(StationProcess, TwoStationsOnOneSerialNumberFileNeverGiveANumberTwice) {
    constexpr int kBoardsEach = 12;
    support::writeFile(counter, "1\n");
    const std::string devices = boards("boards.txt", kBoardsEach, 0);
    std::vector<std::unique_ptr<ChildProcess>> stations;
    for (const char* name : {"first", "second"}) {
        stations.push_back(
            station(name, devices,
                    {"--count", std::to_string(kBoardsEach), "--serial", "0xE100:be32", "--serial-file",
                     counter, "--log", folder.file(std::string(name) + ".jsonl")}));
    }
    std::multiset<std::uint64_t> numbers;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const std::string name = i == 0 ? "first" : "second";
        EXPECT_EQ(stations[i]->wait(), 0) << stations[i]->err();
        for (const Json& line : lines(folder.file(name + ".jsonl"), "result")) {
            EXPECT_EQ(line["outcome"], "done");
            numbers.insert(line["serial"].get<std::uint64_t>());
        }
    }
    std::multiset<std::uint64_t> expected;
    for (std::uint64_t number = 1; number <= 2 * kBoardsEach; ++number) {
        expected.insert(number);
    }
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(support::readFile(counter), std::to_string(2 * kBoardsEach + 1) + "\n");
}

TEST_F(StationProcess, ANumberTakenByAStationThatIsKilledIsNeverGivenAgain) {
    support::writeFile(counter, "50\n");
    const std::string log = folder.file("station.jsonl");
    const std::vector<std::string> options{"--count",       "1",     "--serial", "0xE100:be32",
                                           "--serial-file", counter, "--log",    log};
    {
        // Its erase takes ten seconds: killed while the board has its number but is not written.
        auto killed = station("killed", boards("slow.txt", 1, 10000), options);
        ASSERT_TRUE(killed->waitForOutput(
            [](const std::string& out) {
                return out.find("\"phase\":\"erasing sector 1\"") != std::string::npos;
            },
            kPatience))
            << killed->out() << killed->err();
        killed->signal(SIGKILL);
        EXPECT_EQ(killed->wait(), 128 + SIGKILL);
    }
    EXPECT_EQ(support::readFile(counter), "51\n");
    // Its start is on record, and no result.
    const std::vector<Json> starts = lines(log, "started");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["serial"], 50);
    EXPECT_TRUE(lines(log, "result").empty());

    // The next station records that board's outcome as unknown, and gives the next number.
    auto next = station("next", boards("fast.txt", 1, 0), options);
    ASSERT_EQ(next->wait(), 0) << next->err();
    const std::vector<Json> recorded = lines(log, "result");
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0]["outcome"], "unknown");
    EXPECT_EQ(recorded[0]["serial"], 50);
    EXPECT_EQ(recorded[1]["outcome"], "done");
    EXPECT_EQ(recorded[1]["serial"], 51);
    EXPECT_EQ(support::readFile(counter), "52\n");
}

TEST_F(StationProcess, SigtermEndsTheWaitingAndTheBoardsUnderWayFinish) {
    auto running = station("running", boards("boards.txt", 2, 400), {});
    ASSERT_TRUE(running->waitForOutput(
        [](const std::string& out) {
            return out.find("\"board\":\"0-1\",\"phase\":\"erasing") != std::string::npos &&
                   out.find("\"board\":\"0-2\",\"phase\":\"erasing") != std::string::npos;
        },
        kPatience))
        << running->out() << running->err();
    running->signal(SIGTERM);
    EXPECT_EQ(running->wait(), 0) << running->err();
    CliRun run;
    run.out = running->out();
    EXPECT_EQ(run.events("station")[1]["reason"], "signal");
    for (const char* board : {"0-1", "0-2"}) {
        EXPECT_EQ(run.resultOf(board)["outcome"], "done") << board;
    }
    EXPECT_EQ(run.events().back()["event"], "summary");
}

}  // namespace
}  // namespace clitest
