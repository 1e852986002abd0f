// SPDX-License-Identifier: MIT
// vondrel-cli station on the simulated bus: eight boards plugged in at once against one board alone,
// eight boards on a line's database against eight with a counter file, and the time from a board's
// arrival to its first DFU request. Each board gets a serial number and a
// record line, as on a production line; the counter and the record are on the build folder's disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "PostgresServer.h"
#include "StationRun.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "srec/S19Writer.h"

namespace {

using namespace std::chrono_literals;
using qv8dfu::sim::SimulatedBus;
using Seconds = std::chrono::duration<double>;

constexpr auto kLatency = 1000us;  // per request, as over USB
constexpr std::uint16_t kFirst = 0xC000;
constexpr std::uint16_t kLength = 0x3000;

std::string benchFile(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// A file with data in every block of both sectors but the serial number's, so that the station
// programs all of them; made from a board that is unplugged again.
std::string firmwareFile(SimulatedBus& bus) {
    const qv8dfu::sim::DeviceId model = bus.attach();
    std::vector<std::uint8_t> firmware = bus.memory(model, 0, 0x10000);
    bus.detach(model);
    srec::FlashImage image;
    std::copy(firmware.begin(), firmware.end(), image.begin());
    for (std::uint32_t address = kFirst; address < 0xED00; ++address) {
        image[address] = static_cast<std::uint8_t>(address % 251);
    }
    std::fill_n(image.begin() + 0xE100, 8, 0xFF);
    const std::string path = benchFile("vondrel-station-bench.s19");
    srec::WriteS19File(image, path, kFirst, kLength);
    return path;
}

// A station for `count` boards with serial numbers and a record, started and waiting: the numbers from a
// counter file, or from the line's database that `line` names, when it is given.
std::unique_ptr<clitest::StationRun> startStation(const std::string& firmware, int count,
                                                  const std::string& line = {}) {
    std::vector<std::string> source{"--line", line};
    if (line.empty()) {
        const std::string counter = benchFile("vondrel-station-bench-serial.txt");
        std::ofstream(counter) << "1\n";
        source = {"--serial-file", counter};
    }
    std::filesystem::remove(benchFile("vondrel-station-bench.jsonl"));
    std::vector<std::string> arguments{
        "station",  firmware,      "--count", std::to_string(count),
        "--serial", "0xE100:be32", "--log",   benchFile("vondrel-station-bench.jsonl")};
    arguments.insert(arguments.end(), source.begin(), source.end());
    auto station = std::make_unique<clitest::StationRun>(arguments);
    station->waitForStation("started");
    return station;
}

// From plugging `count` boards in at once to the end of the station that writes them.
Seconds plugInAndFinish(int count, const std::string& line = {}) {
    SimulatedBus& bus = SimulatedBus::activate();
    bus.setCallLogEnabled(false);
    const std::string firmware = firmwareFile(bus);
    bus.setLatency(kLatency);
    auto station = startStation(firmware, count, line);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        bus.attach();
    }
    const clitest::CliRun run = station->finish();
    const Seconds took = std::chrono::steady_clock::now() - start;
    if (run.exitCode != 0) {
        throw std::runtime_error("the station failed: " + run.err);
    }
    return took;
}

void BM_StationEightBoardsAtOnceAgainstOne(benchmark::State& state) {
    for (auto _ : state) {
        const Seconds alone = plugInAndFinish(1);
        const Seconds together = plugInAndFinish(8);
        state.SetIterationTime(together.count());
        state.counters["one_board_s"] = alone.count();
        state.counters["ratio"] = together / alone;
    }
}
BENCHMARK(BM_StationEightBoardsAtOnceAgainstOne)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// A new line in a new database of the server: its address.
std::string initialisedLine(linetest::PostgresServer& server) {
    const std::string line = server.address(server.createDatabase());
    const clitest::CliRun init = clitest::runCli({"line", "init", line});
    if (init.exitCode != 0) {
        throw std::runtime_error("line init failed: " + init.err);
    }
    return line;
}

// Eight boards on a line whose database is a local server that flushes its commits, as a line's does,
// against eight boards with a counter file: what a board's two database steps add.
void BM_StationEightBoardsOnALineAgainstACounterFile(benchmark::State& state) {
    linetest::PostgresServer server(linetest::PostgresServer::Settings{true});
    const std::string line = initialisedLine(server);
    for (auto _ : state) {
        const Seconds counter = plugInAndFinish(8);
        const Seconds onLine = plugInAndFinish(8, line);
        state.SetIterationTime(onLine.count());
        state.counters["counter_file_s"] = counter.count();
        state.counters["ratio"] = onLine / counter;
    }
}
BENCHMARK(BM_StationEightBoardsOnALineAgainstACounterFile)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

// The first DFU request that reached the device since the log was cleared, if any.
bool deviceWasAsked(const SimulatedBus& bus) {
    return std::ranges::any_of(bus.callLog(),
                               [](const auto& call) { return qv8dfu::sim::isDeviceRequest(call.function); });
}

// Boards plugged in one after another into a waiting station: from each plug-in to its first DFU
// request (the station lists the devices, takes a serial number, opens the board and asks its status).
// The simulated bus tells of a plug-in at once: here the hot-plug notice costs nothing. The number comes
// from a counter file, or from the line's database that `line` names.
void arrivalToFirstRequest(benchmark::State& state, const std::string& line) {
    constexpr int kArrivals = 10;
    SimulatedBus& bus = SimulatedBus::activate();
    const std::string firmware = firmwareFile(bus);
    auto station = startStation(firmware, kArrivals, line);
    std::vector<double> delaysMs;
    for (auto _ : state) {
        for (int i = 0; i < kArrivals; ++i) {
            bus.clearLog();
            const auto plugged = std::chrono::steady_clock::now();
            const qv8dfu::sim::DeviceId board = bus.attach();
            while (!deviceWasAsked(bus)) {
                std::this_thread::sleep_for(50us);
            }
            delaysMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - plugged)
                    .count());
            const auto nth = static_cast<std::size_t>(i + 1);
            station->waitForResult("0-1", nth);
            if (nth < kArrivals) {
                // Gone before the next comes to the same port: a board replaced on a port faster than
                // the station hears of it counts as the same board.
                bus.detach(board);
                station->waitFor(
                    "left", [](const clitest::Json& event) { return event["event"] == "left"; }, nth);
            }
        }
    }
    station->finish();
    std::ranges::sort(delaysMs);
    state.SetIterationTime(delaysMs[delaysMs.size() / 2] / 1000.0);
    state.counters["median_ms"] = delaysMs[delaysMs.size() / 2];
    state.counters["max_ms"] = delaysMs.back();
}
void BM_StationArrivalToFirstRequest(benchmark::State& state) {
    arrivalToFirstRequest(state, {});
}
BENCHMARK(BM_StationArrivalToFirstRequest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The same on a line, whose board takes its number from the database and inserts its row first.
void BM_StationArrivalToFirstRequestOnALine(benchmark::State& state) {
    linetest::PostgresServer server(linetest::PostgresServer::Settings{true});
    arrivalToFirstRequest(state, initialisedLine(server));
}
BENCHMARK(BM_StationArrivalToFirstRequestOnALine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
