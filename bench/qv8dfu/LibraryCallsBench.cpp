// SPDX-License-Identifier: MIT
// How many library calls per second the simulated loader takes at zero latency: the rate that bounds
// how fast full-device tests of the program can run.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "qv8dfu/sim/SimulatedBus.h"
#include "uQV8DFU.h"

namespace {

// One simulated device, open, with the call log on or off.
class OpenDevice {
  public:
    explicit OpenDevice(bool logging) {
        qv8dfu::sim::SimulatedBus& bus = qv8dfu::sim::SimulatedBus::activate();
        bus.attach();
        bus.setCallLogEnabled(logging);
        opened_ = QVDFU_Open(0, &handle_) == QVDFU_SUCCESS;
    }
    ~OpenDevice() { QVDFU_Close(&handle_); }
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;

    bool opened() const { return opened_; }
    std::uint32_t* handle() { return &handle_; }

  private:
    std::uint32_t handle_ = 0;
    bool opened_ = false;
};

void Getstatus(benchmark::State& state) {
    OpenDevice device(state.range(0) != 0);
    if (!device.opened()) {
        state.SkipWithError("QVDFU_Open failed");
        return;
    }
    DfuStatus status;
    for (auto _ : state) {
        if (QVDFU_Getstatus(device.handle(), &status) != QVDFU_SUCCESS) {
            state.SkipWithError("QVDFU_Getstatus failed");
            break;
        }
        benchmark::DoNotOptimize(status);
    }
    state.SetItemsProcessed(state.iterations());
}

void Upload8Bytes(benchmark::State& state) {
    OpenDevice device(state.range(0) != 0);
    if (!device.opened()) {
        state.SkipWithError("QVDFU_Open failed");
        return;
    }
    std::uint8_t block[8];
    std::uint16_t address = 0xE000;
    for (auto _ : state) {
        if (QVDFU_Upload(device.handle(), block, 8, address) != QVDFU_SUCCESS) {
            state.SkipWithError("QVDFU_Upload failed");
            break;
        }
        benchmark::DoNotOptimize(block);
        address = static_cast<std::uint16_t>(address + 8);
    }
    state.SetItemsProcessed(state.iterations());
}

// Argument: 0 with the call log off (long runs), 1 with it on (as tests run).
BENCHMARK(Getstatus)->ArgName("log")->Arg(0)->Arg(1);
BENCHMARK(Upload8Bytes)->ArgName("log")->Arg(0)->Arg(1);

}  // namespace
