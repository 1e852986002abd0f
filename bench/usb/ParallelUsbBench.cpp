// Four boards read from four threads at once next to one board read from one thread, through libqv8dfu
// over libusb, on the emulated USB bus at 10 ms per request. Each device has its own lock in the library,
// so the four threads should take little longer per request than the one: the ratio of the two real
// times is the figure (goal: 1.3 at most).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <list>

#include "EmulatedLoader.h"
#include "Preload.h"
#include "UsbTestbed.h"
#include "uQV8DFU.h"

namespace {

using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

constexpr int kBoards = 4;

// The boards, plugged in before libusb starts and open for the whole run.
class Boards {
  public:
    static Boards& get() {
        static Boards boards;
        return boards;
    }
    std::uint32_t* handle(int board) { return &handles_.at(static_cast<std::size_t>(board)); }
    bool opened() const { return opened_; }

    // Before the testbed goes: the library, destroyed later, must find no device open on it.
    ~Boards() {
        for (std::uint32_t& handle : handles_) {
            if (handle != 0) {
                QVDFU_Close(&handle);
            }
        }
    }
    Boards(const Boards&) = delete;
    Boards& operator=(const Boards&) = delete;

  private:
    Boards() {
        for (int board = 0; board < kBoards; ++board) {
            EmulatedLoader& loader = loaders_.emplace_back();
            loader.setLatency(std::chrono::milliseconds(10));
            testbed_.plug(loader, 1, static_cast<std::uint8_t>(2 + board));
        }
        std::uint32_t count = 0;
        opened_ = QVDFU_EnumGetNbDevices(&count, 0, 0) == QVDFU_SUCCESS && count == kBoards;
        for (int board = 0; board < kBoards && opened_; ++board) {
            opened_ = QVDFU_Open(static_cast<std::uint32_t>(board), handle(board)) == QVDFU_SUCCESS;
        }
    }

    UsbTestbed testbed_;
    std::list<EmulatedLoader> loaders_;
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

int main(int argc, char** argv) {
    vondrel::usbemu::reexecWithUmockdevPreload(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
