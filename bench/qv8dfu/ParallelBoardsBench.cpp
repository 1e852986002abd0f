// SPDX-License-Identifier: MIT
// Four boards read from four threads at once next to one board read from one thread, on the simulated
// bus at 10 ms per request. Each device has its own lock in the library, so the four threads should take
// little longer per request than the one: the ratio of the two real times is the figure (goal: 1.3 at
// most).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "qv8dfu/sim/SimulatedBus.h"
#include "uQV8DFU.h"

namespace {

constexpr int kBoards = 4;

// The boards, open, for the whole run.
class Boards {
  public:
    static Boards& get() {
        static Boards boards;
        return boards;
    }
    std::uint32_t* handle(int board) { return &handles_.at(static_cast<std::size_t>(board)); }
    bool opened() const { return opened_; }

  private:
    Boards() {
        qv8dfu::sim::SimulatedBus& bus = qv8dfu::sim::SimulatedBus::activate();
        bus.setCallLogEnabled(false);
        bus.setLatency(std::chrono::milliseconds(10));
        for (int board = 0; board < kBoards; ++board) {
            bus.attach();
        }
        std::uint32_t count = 0;
        opened_ = QVDFU_EnumGetNbDevices(&count, 0, 0) == QVDFU_SUCCESS && count == kBoards;
        for (int board = 0; board < kBoards && opened_; ++board) {
            opened_ = QVDFU_Open(static_cast<std::uint32_t>(board), handle(board)) == QVDFU_SUCCESS;
        }
    }

    std::array<std::uint32_t, kBoards> handles_{};
    bool opened_ = false;
};

// Each thread reads 8 bytes at a time from a board of its own.
void ReadOwnBoard(benchmark::State& state) {
    Boards& boards = Boards::get();
    if (!boards.opened()) {
        state.SkipWithError("the boards cannot be opened");
        return;
    }
    std::uint32_t* handle = boards.handle(state.thread_index());
    std::uint8_t block[8];
    for (auto _ : state) {
        if (QVDFU_Upload(handle, block, 8, 0xE000) != QVDFU_SUCCESS) {
            state.SkipWithError("QVDFU_Upload failed");
            break;
        }
        benchmark::DoNotOptimize(block);
    }
}

BENCHMARK(ReadOwnBoard)
    ->Threads(1)
    ->Threads(kBoards)
    ->UseRealTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
