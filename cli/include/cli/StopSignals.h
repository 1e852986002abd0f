// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <stop_token>
#include <thread>

namespace cli {

// Turns the requests to end the program (SIGINT, SIGTERM and SIGHUP; on Windows Ctrl+C, Ctrl+Break and
// the console closing) into stop requests that the boards' work honours at the engine's next safe
// point, instead of killing the program in the middle of an erase or a block. The first request stops
// (stopToken); the second either ends the program at once, with the status a shell gives a process
// killed by that signal (128 + its number), or, for a caller that has its own use for it, aborts
// (abortToken). Create it in main() before any other thread, and only once.
class StopSignals {
  public:
    enum class Second { EndsProgram, Aborts };

    explicit StopSignals(Second second = Second::EndsProgram);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    std::stop_token stopToken() const { return stop_.get_token(); }
    std::stop_token abortToken() const { return abort_.get_token(); }
    void setSecond(Second second) { second_ = second; }
    // The signal of the first request, 0 while none came (SIGINT for Ctrl+C on Windows, SIGTERM for
    // Ctrl+Break and the console closing).
    int firstSignal() const { return first_.load(); }

    // A request to end the program, as the signal would make it: called on the thread that hears of
    // one, or by a caller that ends the program by other means (a test).
    void requested(int signal);

  private:
    std::stop_source stop_;
    std::stop_source abort_;
    std::atomic<Second> second_;
    std::atomic<int> first_{0};
    std::thread watcher_;
};

// The exit status for a program that stopped on this signal: 128 + its number (130 for SIGINT, 143 for
// SIGTERM, 129 for SIGHUP).
int exitStatusOfSignal(int signal);

}  // namespace cli
