// SPDX-License-Identifier: MIT
// The cost of one DFU_GETSTATUS through libqv8dfu over its libusb transport, next to the same request
// as a bare libusb_control_transfer, both against the simulated loader on the emulated USB bus. The
// ratio of the two is what the library adds to a request.
#include <benchmark/benchmark.h>
#include <libusb.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "EmulatedLoader.h"
#include "Preload.h"
#include "UsbTestbed.h"
#include "uQV8DFU.h"

namespace {

using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

constexpr std::uint8_t kDfuGetStatus = 3;
constexpr std::uint8_t kRequestTypeClassInterfaceIn = 0xA1;

// One loader on the emulated bus for the whole run, plugged in before libusb starts.
struct Bench {
    UsbTestbed testbed;
    EmulatedLoader loader;
    Bench() { testbed.plug(loader, 1, 2); }
};

Bench& bench() {
    static Bench instance;
    return instance;
}

void LibraryGetstatus(benchmark::State& state) {
    bench();
    std::uint32_t count = 0;
    std::uint32_t handle = 0;
    if (QVDFU_EnumGetNbDevices(&count, 0, 0) != QVDFU_SUCCESS || count != 1 ||
        QVDFU_Open(0, &handle) != QVDFU_SUCCESS) {
        state.SkipWithError("the library cannot open the emulated loader");
        return;
    }
    DfuStatus status{};
    for (auto _ : state) {
        if (QVDFU_Getstatus(&handle, &status) != QVDFU_SUCCESS) {
            state.SkipWithError("QVDFU_Getstatus failed");
            break;
        }
        benchmark::DoNotOptimize(status);
    }
    QVDFU_Close(&handle);
}

// A bare libusb handle on the emulated loader, its DFU interface claimed.
class BareLoaderHandle {
  public:
    BareLoaderHandle() {
        if (libusb_init(&context_) != LIBUSB_SUCCESS) {
            throw std::runtime_error("libusb does not start");
        }
        handle_ = libusb_open_device_with_vid_pid(context_, 0x7A0D, 0xDF11);
        if (handle_ == nullptr || libusb_claim_interface(handle_, 0) != LIBUSB_SUCCESS) {
            close();
            throw std::runtime_error("libusb cannot open the emulated loader");
        }
    }
    ~BareLoaderHandle() { close(); }
    BareLoaderHandle(const BareLoaderHandle&) = delete;
    BareLoaderHandle& operator=(const BareLoaderHandle&) = delete;

    bool getstatus(unsigned char (&status)[6]) {
        return libusb_control_transfer(handle_, kRequestTypeClassInterfaceIn, kDfuGetStatus, 0, 0, status,
                                       sizeof status, 5000) == sizeof status;
    }

  private:
    void close() {
        if (handle_ != nullptr) {
            libusb_release_interface(handle_, 0);
            libusb_close(handle_);
            handle_ = nullptr;
        }
        libusb_exit(context_);
        context_ = nullptr;
    }
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
};

void BareLibusbGetstatus(benchmark::State& state) {
    bench();
    BareLoaderHandle bare;
    unsigned char status[6] = {};
    for (auto _ : state) {
        if (!bare.getstatus(status)) {
            state.SkipWithError("libusb_control_transfer failed");
            break;
        }
        benchmark::DoNotOptimize(status);
    }
}

// Both, alternating request by request, so that a busy machine slows both alike: the counters give the
// mean time of each and their ratio (the library's overhead; 1.00 is none).
void LibraryOverBareGetstatus(benchmark::State& state) {
    bench();
    BareLoaderHandle bare;
    std::uint32_t count = 0;
    std::uint32_t handle = 0;
    if (QVDFU_EnumGetNbDevices(&count, 0, 0) != QVDFU_SUCCESS || QVDFU_Open(0, &handle) != QVDFU_SUCCESS) {
        state.SkipWithError("the library cannot open the emulated loader");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration library{};
    Clock::duration direct{};
    unsigned char bareStatus[6] = {};
    DfuStatus status{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool libraryOk = QVDFU_Getstatus(&handle, &status) == QVDFU_SUCCESS;
        const auto middle = Clock::now();
        const bool bareOk = bare.getstatus(bareStatus);
        const auto end = Clock::now();
        if (!libraryOk || !bareOk) {
            state.SkipWithError("a request failed");
            break;
        }
        library += middle - start;
        direct += end - middle;
    }
    QVDFU_Close(&handle);
    const auto perRequestUs = [&](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() /
               static_cast<double>(state.iterations());
    };
    state.counters["library_us"] = perRequestUs(library);
    state.counters["bare_us"] = perRequestUs(direct);
    state.counters["ratio"] = perRequestUs(library) / perRequestUs(direct);
}

BENCHMARK(BareLibusbGetstatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibraryGetstatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibraryOverBareGetstatus)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vondrel::usbemu::reexecWithUmockdevPreload(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
