// SPDX-License-Identifier: MIT
// Four boards read from four threads at once next to one board read from one thread, through libqv8dfu
// over libusb, on the emulated USB bus at 10 ms per request. Each device has its own lock in the library,
// so the four threads should take little longer per request than the one: the ratio of the two real
// times is the figure (goal: 1.3 at most). The same with bare libusb calls on one libusb context shows
// what the emulation itself allows. With several threads, Time is the wall time of the run divided by
// the iterations of all threads, so the figure is 4 x Time(threads:4) / Time(threads:1).
#include <benchmark/benchmark.h>
#include <libusb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <list>
#include <vector>

#include "EmulatedLoader.h"
#include "ParallelReads.h"
#include "Preload.h"
#include "UsbTestbed.h"
#include "uQV8DFU.h"

namespace {

using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

using parallelreads::kBoards;

// The boards, plugged in before libusb starts and open for the whole run.
class Boards {
  public:
    static Boards& get() {
        static Boards boards;
        return boards;
    }
    parallelreads::Handles& handles() { return handles_; }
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
        opened_ = parallelreads::openListedBoards(handles_);
    }

    UsbTestbed testbed_;
    std::list<EmulatedLoader> loaders_;
    parallelreads::Handles handles_{};
    bool opened_ = false;
};

// Each thread reads 8 bytes at a time from a board of its own.
void ReadOwnBoard(benchmark::State& state) {
    Boards& boards = Boards::get();
    parallelreads::readOwnBoard(state, boards.opened(), boards.handles());
}

// The boards as bare libusb handles on one context of their own, their DFU interfaces claimed.
class BareBoards {
  public:
    static BareBoards& get() {
        static BareBoards boards;
        return boards;
    }
    libusb_device_handle* handle(int board) const {
        const auto index = static_cast<std::size_t>(board);
        return index < handles_.size() ? handles_[index] : nullptr;
    }

    ~BareBoards() {
        for (libusb_device_handle* handle : handles_) {
            libusb_release_interface(handle, 0);
            libusb_close(handle);
        }
        libusb_exit(context_);
    }
    BareBoards(const BareBoards&) = delete;
    BareBoards& operator=(const BareBoards&) = delete;

  private:
    BareBoards() {
        Boards::get();  // the testbed with the boards
        if (libusb_init(&context_) != LIBUSB_SUCCESS) {
            return;
        }
        libusb_device** devices = nullptr;
        const ssize_t count = libusb_get_device_list(context_, &devices);
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device_handle* handle = nullptr;
            if (libusb_open(devices[i], &handle) != LIBUSB_SUCCESS) {
                continue;
            }
            if (libusb_claim_interface(handle, 0) != LIBUSB_SUCCESS) {
                libusb_close(handle);
                continue;
            }
            handles_.push_back(handle);
        }
        if (count >= 0) {
            libusb_free_device_list(devices, 1);
        }
    }

    libusb_context* context_ = nullptr;
    std::vector<libusb_device_handle*> handles_;
};

// The same reads as ReadOwnBoard, as bare libusb control transfers (DFU_UPLOAD).
void BareLibusbReadOwnBoard(benchmark::State& state) {
    libusb_device_handle* handle = BareBoards::get().handle(state.thread_index());
    if (handle == nullptr) {
        state.SkipWithError("libusb cannot open the boards");
        return;
    }
    constexpr std::uint8_t kRequestTypeClassInterfaceIn = 0xA1;
    constexpr std::uint8_t kDfuUpload = 2;
    unsigned char block[8];
    for (auto _ : state) {
        if (libusb_control_transfer(handle, kRequestTypeClassInterfaceIn, kDfuUpload, 0xE000, 0, block,
                                    sizeof block, 5000) != sizeof block) {
            state.SkipWithError("libusb_control_transfer failed");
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
BENCHMARK(BareLibusbReadOwnBoard)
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
