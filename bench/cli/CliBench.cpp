// SPDX-License-Identifier: MIT
// vondrel-cli against the time the boards impose: one board's read and write with verify, eight boards
// written and verified in parallel against one, and `list` from launch to exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Program.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "srec/S19Writer.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qv8dfu::sim::SimulatedBus;
using Seconds = std::chrono::duration<double>;

constexpr auto kLatency = 1000us;  // per request, as over USB
constexpr std::uint32_t kErasePollMs = 250;
constexpr std::uint32_t kProgramPollMs = 5;
constexpr unsigned kFlashKb = 16;
// Both sectors of a 16 KB board: sector 2 from 0xC000, sector 1 up to 0xEFFF.
constexpr std::uint16_t kFirst = 0xC000;
constexpr std::uint16_t kLength = 0x3000;
constexpr int kBlocks = kLength / 8;

std::string temporaryFile(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// A file with data in every block of both sectors (information block included), so that write
// programs all of them.
std::string fullImageFile(SimulatedBus& bus, qv8dfu::sim::DeviceId board) {
    std::vector<std::uint8_t> firmware = bus.memory(board, 0, 0x10000);
    srec::FlashImage image;
    std::copy(firmware.begin(), firmware.end(), image.begin());
    for (std::uint32_t address = kFirst; address < 0xED00; ++address) {
        image[address] = static_cast<std::uint8_t>(address % 251);
    }
    std::string path = temporaryFile("vondrel-cli-bench.s19");
    srec::WriteS19File(image, path, kFirst, kLength);
    return path;
}

struct Boards {
    Boards(int count, std::chrono::microseconds latency, std::uint32_t erasePollMs,
           std::uint32_t programPollMs)
        : bus(SimulatedBus::activate()) {
        qv8dfu::sim::DeviceSpec spec;
        spec.flashKb = kFlashKb;
        spec.erasePollTimeoutMs = erasePollMs;
        spec.programPollTimeoutMs = programPollMs;
        for (int i = 0; i < count; ++i) {
            ids.push_back(bus.attach(spec));
        }
        bus.setLatency(latency);
    }

    // Runs the program; the run's wall time.
    Seconds run(std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "vondrel-cli");
        std::ostringstream out;
        std::ostringstream err;
        cli::ProgramEnvironment environment{platform::steadyClock(), false};
        bus.clearLog();
        auto start = std::chrono::steady_clock::now();
        int status = cli::runProgram(arguments, out, err, environment);
        Seconds took = std::chrono::steady_clock::now() - start;
        if (status != 0) {
            throw std::runtime_error("vondrel-cli failed: " + err.str());
        }
        return took;
    }

    // Requests that reached a device during the last run: each one costs the latency.
    std::size_t deviceRequests() const {
        return static_cast<std::size_t>(std::ranges::count_if(
            bus.callLog(), [](const auto& call) { return qv8dfu::sim::isDeviceRequest(call.function); }));
    }

    SimulatedBus& bus;
    std::vector<qv8dfu::sim::DeviceId> ids;
};

void report(benchmark::State& state, Seconds took, Seconds imposed) {
    state.SetIterationTime(took.count());
    state.counters["imposed_s"] = imposed.count();
    state.counters["ratio"] = took / imposed;
}

void BM_ReadOneBoardAgainstDevice(benchmark::State& state) {
    std::string path = temporaryFile("vondrel-cli-bench-read.s19");
    for (auto _ : state) {
        Boards boards(1, kLatency, kErasePollMs, kProgramPollMs);
        Seconds took = boards.run({"read", "-o", path.c_str()});
        report(state, took, Seconds(boards.deviceRequests() * kLatency));
    }
}
BENCHMARK(BM_ReadOneBoardAgainstDevice)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_WriteVerifyOneBoardAgainstDevice(benchmark::State& state) {
    for (auto _ : state) {
        Boards boards(1, kLatency, kErasePollMs, kProgramPollMs);
        std::string path = fullImageFile(boards.bus, boards.ids.front());
        Seconds took = boards.run({"write", path.c_str()});
        auto busy =
            2 * std::chrono::milliseconds(kErasePollMs) + kBlocks * std::chrono::milliseconds(kProgramPollMs);
        report(state, took, Seconds(boards.deviceRequests() * kLatency) + busy);
    }
}
BENCHMARK(BM_WriteVerifyOneBoardAgainstDevice)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// Eight boards at 1 ms per request, a full write with verify of all of them at once, against one board
// alone: the ratio is the cost of working on several boards.
void BM_WriteVerifyEightBoardsAgainstOne(benchmark::State& state) {
    for (auto _ : state) {
        Boards one(1, kLatency, 0, 0);
        std::string path = fullImageFile(one.bus, one.ids.front());
        Seconds alone = one.run({"write", path.c_str()});
        Boards eight(8, kLatency, 0, 0);
        Seconds together = eight.run({"write", "--all", path.c_str()});
        state.SetIterationTime(together.count());
        state.counters["one_board_s"] = alone.count();
        state.counters["ratio"] = together / alone;
    }
}
BENCHMARK(BM_WriteVerifyEightBoardsAgainstOne)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// `vondrel-cli --simulator default list` as a script runs it: from launch to exit.
void BM_ListFromLaunch(benchmark::State& state) {
    const char* arguments[] = {VONDREL_CLI_PATH, "--simulator", "default", "--quiet", "list", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        if (posix_spawn(&child, VONDREL_CLI_PATH, &actions, nullptr, const_cast<char* const*>(arguments),
                        environ) != 0) {
            state.SkipWithError("cannot start vondrel-cli");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("vondrel-cli list failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_ListFromLaunch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
