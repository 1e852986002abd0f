// SPDX-License-Identifier: MIT
// Four boards read from four threads at once next to one board read from one thread, on the simulated
// bus at 10 ms per request. Each device has its own lock in the library, so the four threads should take
// little longer per request than the one: the ratio of the two real times is the figure (goal: 1.3 at
// most).
#include <benchmark/benchmark.h>

#include <chrono>

#include "ParallelReads.h"
#include "qv8dfu/sim/SimulatedBus.h"

namespace {

using parallelreads::kBoards;

// The boards, open, for the whole run.
class Boards {
  public:
    static Boards& get() {
        static Boards boards;
        return boards;
    }
    parallelreads::Handles& handles() { return handles_; }
    bool opened() const { return opened_; }

  private:
    Boards() {
        qv8dfu::sim::SimulatedBus& bus = qv8dfu::sim::SimulatedBus::activate();
        bus.setCallLogEnabled(false);
        bus.setLatency(std::chrono::milliseconds(10));
        for (int board = 0; board < kBoards; ++board) {
            bus.attach();
        }
        opened_ = parallelreads::openListedBoards(handles_);
    }

    parallelreads::Handles handles_{};
    bool opened_ = false;
};

// Each thread reads 8 bytes at a time from a board of its own.
void ReadOwnBoard(benchmark::State& state) {
    Boards& boards = Boards::get();
    parallelreads::readOwnBoard(state, boards.opened(), boards.handles());
}

BENCHMARK(ReadOwnBoard)
    ->Threads(1)
    ->Threads(kBoards)
    ->UseRealTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
