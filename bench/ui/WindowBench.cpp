// SPDX-License-Identifier: MIT
// Costs of the main window: start-up to a shown window, and the repaint step of the block loops
// (Update) compared with a repaint of the whole window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <memory>

#include "FirstPaint.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

namespace {

// The blocks of both sectors of a 60 KB device.
constexpr int kBlocks = 7168;

std::unique_ptr<ui::TFrmMain> shownWindow() {
    auto window = std::make_unique<ui::TFrmMain>();
    FirstPaint firstPaint;
    window->installEventFilter(&firstPaint);
    window->show();
    while (!firstPaint.seen()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    window->removeEventFilter(&firstPaint);
    QCoreApplication::processEvents();
    return window;
}

// The program's start: from the launch of its process to the first paint of its window.
void BM_ProgramStartUpToShownWindow(benchmark::State& state) {
    for (auto _ : state) {
        QProcess probe;
        const auto launched = std::chrono::steady_clock::now().time_since_epoch();
        probe.start(QStringLiteral(VONDREL_STARTUP_PROBE), {});
        bool shownAt = false;
        const long long shown = probe.waitForFinished(10000) && probe.exitCode() == 0
                                    ? probe.readAllStandardOutput().trimmed().toLongLong(&shownAt)
                                    : 0;
        if (!shownAt) {
            state.SkipWithError("The start-up probe failed.");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::nanoseconds(shown) - launched).count());
    }
}
BENCHMARK(BM_ProgramStartUpToShownWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// In a running application: building the window (FormCreate included) until its first paint.
void BM_WindowCreatedToShown(benchmark::State& state) {
    for (auto _ : state) {
        auto window = shownWindow();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowCreatedToShown)->Unit(benchmark::kMillisecond)->UseRealTime();

// The step of a block loop: the position of the block, then Update, for a full 7,168-block phase.
void BM_BlockLoopUpdate(benchmark::State& state) {
    auto window = shownWindow();
    window->setProgressMax(kBlocks);
    int block = 0;
    for (auto _ : state) {
        window->setProgressPosition(block + 1);
        window->Update();
        block = (block + 1) % kBlocks;
    }
    state.SetLabel("per block, 7168 blocks");
}
BENCHMARK(BM_BlockLoopUpdate)->Unit(benchmark::kMicrosecond);

// Update when nothing the window shows has changed.
void BM_UpdateNothingChanged(benchmark::State& state) {
    auto window = shownWindow();
    window->setProgressMax(kBlocks);
    window->setProgressPosition(100);
    for (auto _ : state) {
        window->setProgressPosition(100);
        window->Update();
    }
}
BENCHMARK(BM_UpdateNothingChanged)->Unit(benchmark::kMicrosecond);

// Update when the progress bar has moved by one pixel each time.
void BM_UpdateProgressMoved(benchmark::State& state) {
    auto window = shownWindow();
    window->setProgressMax(kBlocks);
    // 7,168 blocks over the bar: a difference of 32 blocks moves it by at least one pixel.
    int position = 1000;
    for (auto _ : state) {
        position = position == 1000 ? 1032 : 1000;
        window->setProgressPosition(position);
        window->Update();
    }
}
BENCHMARK(BM_UpdateProgressMoved)->Unit(benchmark::kMicrosecond);

// Update after both message lines have changed.
void BM_UpdateMessagesChanged(benchmark::State& state) {
    auto window = shownWindow();
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        window->setMessage1(odd ? "Reading Sector 1 ..." : "Reading Sector 2 ...");
        window->setMessage2(odd ? "" : "OK !");
        window->Update();
    }
}
BENCHMARK(BM_UpdateMessagesChanged)->Unit(benchmark::kMicrosecond);

// What the form's Update cost when it repainted the whole window every time.
void BM_WholeWindowRepaint(benchmark::State& state) {
    auto window = shownWindow();
    for (auto _ : state) {
        window->repaint();
    }
}
BENCHMARK(BM_WholeWindowRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char* argv[]) {
    // One simulated 16 KB device, for the window here and for the start-up probe.
    if (!qEnvironmentVariableIsSet("QV8DFU_SIMULATOR")) {
        qputenv("QV8DFU_SIMULATOR", "default");
    }
    QApplication application(argc, argv);
    ui::applyClassicLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
