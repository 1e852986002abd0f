// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "CliRun.h"
#include "cli/StopSignals.h"

namespace clitest {

// Standard output that a test reads while the program still writes it: every character is kept, and
// a waiting reader is woken at each line end.
class LineBuffer final : public std::streambuf {
  public:
    // Waits until the text written so far satisfies the condition, or for at most `limit`; false then.
    bool waitUntil(const std::function<bool(const std::string&)>& condition, std::chrono::seconds limit);
    std::string text() const;

  protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* characters, std::streamsize count) override;

  private:
    mutable std::mutex mutex_;
    std::condition_variable written_;
    std::string text_;
};

// vondrel-cli station in this process, on a thread of its own, with JSON output that the test reads
// as it comes, and stop requests that stand in for SIGINT. A station still running when the object
// goes is stopped, and its boards under way aborted, so that a failed test does not hang.
class StationRun {
  public:
    // The arguments after the program's name; --json is added in front.
    explicit StationRun(const std::vector<std::string>& arguments);
    ~StationRun();
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

    // Waits for the nth event (from 1, among those from the start) that satisfies the condition;
    // fails the test (naming `what`) and returns null when none comes in time.
    Json waitFor(const std::string& what, const std::function<bool(const Json&)>& condition,
                 std::size_t nth = 1);
    // The station's event of this state ("started", "stopping", "ended").
    Json waitForStation(const std::string& state);
    // The result of the nth board (from 1) handled on this port.
    Json waitForResult(const std::string& board, std::size_t nth = 1);

    // As SIGINT: the first ends the waiting, the second aborts the boards under way.
    void requestStop() { signals_.requested(SIGINT); }
    // Waits for the station to end: its exit status and output.
    CliRun finish();

  private:
    cli::StopSignals signals_{cli::StopSignals::Second::Aborts};
    LineBuffer outBuffer_;
    std::ostream out_;
    std::ostringstream err_;
    int exitCode_ = -1;
    bool finished_ = false;
    std::jthread thread_;
};

}  // namespace clitest
