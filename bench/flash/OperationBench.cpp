// SPDX-License-Identifier: MIT
// Read and Write of both sectors of a 60 KB device, clicked in the real window (offscreen), timed
// against what the device imposes: its latency per request, its busy times, and the program's own
// pauses of 100 ms after each phase. Their ratio is the program's overhead. At zero latency and zero
// busy time the same runs give the host's own cost per block, repaints included. And vondrel-cli's write
// of the same file, with and without verify, against the window's Write on the same device.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliRun.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "srec/S19Writer.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

namespace {

using namespace std::chrono_literals;
using qv8dfu::sim::SimulatedBus;
using Seconds = std::chrono::duration<double>;

constexpr int kBlocks = 6656 + 512;  // both sectors of a 60 KB device
constexpr int kPhasePause = 100;     // ms, after each phase that ends well

struct DeviceTiming {
    std::chrono::microseconds latency;
    std::uint32_t erasePollMs;
    std::uint32_t programPollMs;
};

constexpr DeviceTiming kUsbLike{1000us, 250, 5};
constexpr DeviceTiming kInstant{0us, 0, 0};

// A file with data in every block of both sectors, so that Write programs all of them.
std::string writeFullImageFile() {
    std::string path = (std::filesystem::temp_directory_path() / "vondrel-bench-write.s19").string();
    srec::FlashImage image;
    for (std::size_t address = 0; address < image.size(); ++address) {
        image[address] = static_cast<std::uint8_t>(address % 251);
    }
    srec::WriteS19File(image, path, 0x1000, 0xE000);
    return path;
}

// One window on a freshly activated bus with one 60 KB device of the given timing.
struct Bench {
    explicit Bench(const DeviceTiming& timing) : bus(SimulatedBus::activate()) {
        qv8dfu::sim::DeviceSpec spec;
        spec.flashKb = 60;
        spec.erasePollTimeoutMs = timing.erasePollMs;
        spec.programPollTimeoutMs = timing.programPollMs;
        bus.attach(spec);
        bus.setLatency(timing.latency);
        bus.setCallLogEnabled(false);
        window = std::make_unique<ui::TFrmMain>();
        window->show();
        QCoreApplication::processEvents();
    }

    // Clicks a button with the file dialog answered with path; returns how long the operation took.
    // With the call log on, deviceRequests() counts the requests afterwards.
    Seconds click(QPushButton& button, const std::string& path, bool logCalls = true) {
        window->setModalRunner([&](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                files->selectFile(QString::fromLocal8Bit(path.c_str()));
            }
            return static_cast<int>(QDialog::Accepted);
        });
        bus.clearLog();
        bus.setCallLogEnabled(logCalls);
        auto start = std::chrono::steady_clock::now();
        button.click();
        Seconds took = std::chrono::steady_clock::now() - start;
        bus.setCallLogEnabled(false);
        return took;
    }

    // Requests that reached the device during the last click: each one costs the latency.
    std::size_t deviceRequests() const {
        return static_cast<std::size_t>(std::ranges::count_if(
            bus.callLog(), [](const auto& call) { return qv8dfu::sim::isDeviceRequest(call.function); }));
    }

    SimulatedBus& bus;
    std::unique_ptr<ui::TFrmMain> window;
};

void report(benchmark::State& state, Seconds took, Seconds imposed) {
    state.SetIterationTime(took.count());
    state.counters["imposed_s"] = imposed.count();
    state.counters["ratio"] = took / imposed;
}

void BM_ReadBothSectorsAgainstDevice(benchmark::State& state) {
    std::string path = (std::filesystem::temp_directory_path() / "vondrel-bench-read.s19").string();
    for (auto _ : state) {
        Bench bench(kUsbLike);
        Seconds took = bench.click(*bench.window->BtnRead, path);
        Seconds imposed =
            Seconds(bench.deviceRequests() * kUsbLike.latency) + 2 * std::chrono::milliseconds(kPhasePause);
        report(state, took, imposed);
    }
}
BENCHMARK(BM_ReadBothSectorsAgainstDevice)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_WriteBothSectorsAgainstDevice(benchmark::State& state) {
    std::string path = writeFullImageFile();
    for (auto _ : state) {
        Bench bench(kUsbLike);
        Seconds took = bench.click(*bench.window->BtnWrite, path);
        auto busy = 2 * std::chrono::milliseconds(kUsbLike.erasePollMs) +
                    kBlocks * std::chrono::milliseconds(kUsbLike.programPollMs);
        Seconds imposed = Seconds(bench.deviceRequests() * kUsbLike.latency) + busy +
                          4 * std::chrono::milliseconds(kPhasePause);
        report(state, took, imposed);
    }
}
BENCHMARK(BM_WriteBothSectorsAgainstDevice)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// vondrel-cli in this process on the bench's device; the run's wall time.
Seconds timeCommandLine(const std::vector<std::string>& arguments) {
    auto start = std::chrono::steady_clock::now();
    const clitest::CliRun run = clitest::runCli(arguments);
    Seconds took = std::chrono::steady_clock::now() - start;
    if (run.exitCode != 0) {
        throw std::runtime_error("vondrel-cli failed: " + run.err);
    }
    return took;
}

// The command line's lean sequence against the window's: the window's Write of the whole file, then
// `write --no-verify` and `write` (verified) of the same file, each on a fresh device of the same timing.
void BM_CommandLineWriteAgainstWindowWrite(benchmark::State& state) {
    std::string path = writeFullImageFile();
    for (auto _ : state) {
        Seconds window;
        {
            Bench bench(kUsbLike);
            window = bench.click(*bench.window->BtnWrite, path, false);
        }
        Seconds lean;
        {
            Bench bench(kUsbLike);
            lean = timeCommandLine({"--quiet", "write", "--no-verify", path});
        }
        Seconds verified;
        {
            Bench bench(kUsbLike);
            verified = timeCommandLine({"--quiet", "write", path});
        }
        state.SetIterationTime(window.count());
        state.counters["no_verify_ratio"] = lean / window;
        state.counters["verified_ratio"] = verified / window;
    }
}
BENCHMARK(BM_CommandLineWriteAgainstWindowWrite)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// The host's own time per block: everything but the program's pauses, at zero latency and busy time.
void hostCostPerBlock(benchmark::State& state, QPushButton* const ui::TFrmMain::*button,
                      const std::string& path, int pauses) {
    for (auto _ : state) {
        Bench bench(kInstant);
        Seconds took = bench.click(*((*bench.window).*button), path, false) -
                       pauses * std::chrono::milliseconds(kPhasePause);
        state.SetIterationTime(took.count() / kBlocks);
    }
}

void BM_ReadHostCostPerBlock(benchmark::State& state) {
    hostCostPerBlock(state, &ui::TFrmMain::BtnRead,
                     (std::filesystem::temp_directory_path() / "vondrel-bench-read.s19").string(), 2);
}
BENCHMARK(BM_ReadHostCostPerBlock)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

void BM_WriteHostCostPerBlock(benchmark::State& state) {
    hostCostPerBlock(state, &ui::TFrmMain::BtnWrite, writeFullImageFile(), 4);
}
BENCHMARK(BM_WriteHostCostPerBlock)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // The real window, drawn offscreen unless a platform is asked for.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    QApplication application(argc, argv);
    ui::applyClassicLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
