// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BoardList.h"
#include "BoardResult.h"

namespace cli {

// The station's running count of boards.
struct StationCounts {
    std::size_t handled = 0;
    std::size_t done = 0;
    std::size_t failed = 0;  // every other outcome
    std::size_t underWay = 0;
};

// A change of the station's state.
// Which station on which line: its name, and the line's database as it was given (empty: no line).
struct StationName {
    std::string station;
    std::string line;
};

struct StationState {
    std::string state;  // "started", "stopping", "ended"
    StationName name;   // started, ended
    StationCounts counts;
    std::string reason;                  // stopping: "count", "signal" or "error"
    std::vector<std::string> leftAlone;  // started: boards attached before the start, not flashed
    std::optional<ExitCode> exitCode;    // ended
};

// What a board's progress counts: the bytes that the command programs and reads, or (an erase alone)
// the sectors it erases.
enum class ProgressUnit { Bytes, Sectors };

// Where a board's command stands: its phase ("programming sector 2"), and done of the whole command's
// total, which stays the same from the first progress to the last. A total of 0 is a step before the
// work (reading the board's information), shown on a terminal only.
struct Progress {
    std::string phase;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    ProgressUnit unit = ProgressUnit::Bytes;
};

// How the program writes: JSON lines on standard output, or text; progress on standard error only when
// it is a terminal and neither --quiet nor --json is given.
struct OutputMode {
    bool json = false;
    bool quiet = false;
    bool terminal = false;  // standard error is a terminal
};

// Everything the program writes, from any board's thread. In JSON mode each event is one object on one
// line of standard output: board, progress, warning, result, summary; nothing else goes there.
// Standard output may fail (its reader closed the pipe, the disk is full): the failure is said once on
// standard error, the rest of the output is dropped, and the command goes on to its end.
class Output {
  public:
    Output(std::ostream& out, std::ostream& err, OutputMode mode);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // A board from list (information is empty) or info; brief: one line for the board, as info on
    // several boards shows them.
    void board(const Board& board, const BoardInformation* information, bool brief = false);
    void warning(const std::string& board, const std::string& text);
    // A failure of the whole command (usage, file, no board): standard error; in JSON mode also the
    // summary's error.
    void error(const std::string& text);
    // The same for a command line that cannot be taken, with the hint to --help.
    void usageError(const std::string& text);
    // Text as it is, on standard output: --help and --version.
    void text(std::string_view text);

    // The boards whose progress is shown, one slot each, in this order.
    void beginProgress(const std::vector<std::string>& boards);
    // The board in this slot is this far. Throttled: JSON progress events and terminal redraws come at
    // most a few times per second, and at every new phase.
    void progress(std::size_t slot, const Progress& progress);
    void endProgress();

    void result(const BoardResult& result);
    // The table of every board's result (text, when table is set) or the summary event (JSON). The
    // summary's code includes a failure of standard output (see failureCode).
    void summary(const std::vector<BoardResult>& results, ExitCode exitCode, bool table);
    // The summary event of list: how many boards it listed.
    void listSummary(std::size_t boards, ExitCode exitCode);
    // The summary event of boards counted by outcome as they ended (the station); nothing in text.
    void summary(const std::map<std::string, int>& outcomes, ExitCode exitCode, const StationName& name);
    // One check of doctor: what was checked, whether it is fine, what was found and the fix.
    void check(const std::string& name, bool ok, const std::string& detail, const std::string& fix);

    // How the output's own fate counts in the exit status: FileError when standard output could not be
    // written, Done when it could or when its reader merely went away (as `| head` does).
    ExitCode failureCode();

    // The station, where boards come and go while the progress is shown. A board under way has a
    // progress slot from its arrival to the end of its job; its note (its serial number) follows the
    // board on its line, and the footer (the running count) follows the boards' lines.
    std::size_t addProgressSlot(const std::string& board);
    void setProgressNote(std::size_t slot, const std::string& note);
    void removeProgressSlot(std::size_t slot);
    void setProgressFooter(const std::string& text);
    // A board plugged in or out while the station runs.
    void boardArrived(const Board& board);
    void boardLeft(const Board& board);
    void station(const StationState& state);
    // What the station says of itself on standard error, in JSON mode too and with --quiet: that it
    // waits for another station's lock, that it stopped before its first board.
    void stationNote(const std::string& text);
    // A board that the station begins to write: its record line as the started event (JSON); nothing
    // in text, where its progress line shows it.
    void stationStarted(const std::string& recordLine);
    // A board that the station has handled: its record line as the result event (JSON), or a line with
    // its outcome and serial number (text), and its failure on standard error.
    void stationResult(const BoardResult& result, const std::string& recordLine, const std::string& serial);

  private:
    struct Slot {
        std::string board;
        Progress progress;
        std::chrono::steady_clock::time_point lastEvent{};
        // When the board's work began to count (its first progress with a total), for the time left.
        std::optional<std::chrono::steady_clock::time_point> workStarted;
        std::string note;
        bool active = true;
    };
    static Slot slotFor(const std::string& board, const std::string& phase);
    bool showsProgressLines() const { return mode_.terminal && !mode_.quiet && !mode_.json; }
    // Writes to standard output, and notes and says once when that fails.
    void writeOutLocked(std::string_view text);
    ExitCode failureCodeLocked() const;
    void errorLocked(const std::string& text, const char* followingLine);
    void jsonLine(const std::string& line);
    void jsonSummaryLocked(std::size_t boards, const std::map<std::string, int>& outcomes, ExitCode exitCode,
                           const StationName* name = nullptr);
    void boardEvent(const char* event, const Board& board);
    void redrawLocked();
    void redrawLoop();

    std::ostream& out_;
    std::ostream& err_;
    OutputMode mode_;
    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::string summaryError_;
    std::optional<int> outFailure_;  // the error number of the write to standard output that failed
    std::string footer_;
    std::size_t linesDrawn_ = 0;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread redraw_;
};

}  // namespace cli
