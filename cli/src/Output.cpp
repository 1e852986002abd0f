// SPDX-License-Identifier: MIT
#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Hex.h"
#include "LibraryCodes.h"
#include "PrintableText.h"
#include "ResultJson.h"
#include "ResultText.h"
#include "SectorChoice.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// Terminal redraws and JSON progress events: at most this often per board, besides each new phase.
constexpr std::chrono::milliseconds kProgressInterval{250};

// One event as a line of JSON. Text from outside (a file name in a message, a board's strings) need not
// be valid UTF-8: such bytes become U+FFFD rather than an exception that would end the program.
std::string jsonText(const Json& event) {
    // The output is compact, with indent -1 and no line breaks inside. ensure_ascii is false, so
    // valid UTF-8 is written as it is. The replace handler puts U+FFFD in place of invalid bytes.
    return event.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A measured value to the digits that mean something: seconds and milliseconds to the microsecond,
// speeds to a tenth. Divided by a whole power of ten, so that JSON shows no more digits than these.
double rounded(double value, double perUnit) {
    // For example, 1.2345678 seconds with perUnit 1e6 becomes 1234567.8, then 1234568, then
    // 1.234568.
    return std::round(value * perUnit) / perUnit;
}
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kMicrosecondsPerMillisecond = 1e3;
constexpr double kTenths = 10;

// For example, fixed(3.14159, 2) gives "3.14".
std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A board's line on a terminal: the phase, then the whole command's bar, share and time left.
std::string progressText(const Progress& progress,
                         const std::optional<std::chrono::steady_clock::time_point>& workStarted) {
    constexpr std::uint64_t kBarWidth = 20;
    std::string text = progress.phase;
    // With no total there is nothing to measure, so only the phase name shows.
    if (progress.total == 0) {
        return text;
    }
    // done is capped at total, so the bar never grows past its width. For 50 of 200: filled =
    // 50×20/200 = 5, which draws five '#', fifteen '.' and 25%.
    const std::uint64_t filled = std::min(progress.done, progress.total) * kBarWidth / progress.total;
    text += "  [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
            std::to_string(std::min(progress.done, progress.total) * 100 / progress.total) + "%";
    // The time left, from the pace so far: shown once the work has gone on for a second.
    const double elapsed =
        workStarted ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *workStarted).count()
                    : 0;
    // done must be above 0 for the division to work. A finished phase (done equal to total) shows
    // no time left.
    if (elapsed >= 1.0 && progress.done > 0 && progress.done < progress.total) {
        // The estimate assumes the pace so far continues. For example, 10 s elapsed with 25 of 100
        // done gives 10×75/25 = 30 s, rounded to the nearest second by the +0.5, shown as "0:30
        // left".
        const double left = elapsed * static_cast<double>(progress.total - progress.done) /
                            static_cast<double>(progress.done);
        const auto seconds = static_cast<long long>(left + 0.5);
        char time[32];
        std::snprintf(time, sizeof time, "  %lld:%02lld left", seconds / 60, seconds % 60);
        text += time;
    }
    return text;
}

Json sectorsJson(const device::SectorMap& map) {
    Json sectors = Json::array();
    // sector1 is always listed. sector2 is listed only when the map has one.
    for (const std::optional<device::SectorRange>& range : {std::optional(map.sector1), map.sector2}) {
        if (range) {
            sectors.push_back({{"sector", static_cast<int>(range->sector)},
                               {"start", range->start},
                               {"size", range->size}});
        }
    }
    return sectors;
}

Json sectorNumbers(const std::vector<device::Sector>& sectors) {
    Json numbers = Json::array();
    for (const device::Sector sector : sectors) {
        numbers.push_back(static_cast<int>(sector));
    }
    return numbers;
}

Json informationJson(const BoardInformation& information) {
    return {{"product", information.product},
            {"version", information.version},
            {"flash_size", information.flashSize},
            {"sectors", sectorsJson(information.sectors)}};
}

// What a write erases and programs: per sector its addresses, blocks and bytes, and the sums.
Json planJson(const flash::WritePlan& plan) {
    Json sectors = Json::array();
    for (const flash::SectorWrite& sector : plan.sectors) {
        // "end" is the sector's last address, inclusive. "bytes" is the block count times
        // device::kBlockSize.
        sectors.push_back({{"sector", static_cast<int>(sector.sector.sector)},
                           {"start", sector.sector.start},
                           {"end", sector.sector.end() - 1},
                           {"blocks", sector.blocks.size()},
                           {"bytes", sector.blocks.size() * device::kBlockSize}});
    }
    return {{"sectors", sectors}, {"blocks", plan.blockCount()}, {"bytes", plan.byteCount()}};
}

}  // namespace

Json resultJson(const BoardResult& result) {
    // The calls that the board's own device made, by C name, every function of the library present (the
    // listing functions, which are no board's, stay 0) so that scripts find the keys they always found.
    Json requests = Json::object();
    for (const qv8dfu::FunctionEntry& entry : qv8dfu::kFunctions) {
        // at() is bounds-checked, so a function index beyond the counts array throws rather than
        // reading past it.
        requests[entry.name] = result.requests.at(static_cast<std::size_t>(entry.function));
    }
    Json json{{"event", "result"},
              {"board", result.board},
              {"command", commandName(result.command)},
              {"outcome", result.outcome},
              {"exit_code", exitStatus(result.exitCode)},
              {"message", result.message},
              {"bytes", result.bytes},
              {"seconds", rounded(result.seconds, kMicrosecondsPerSecond)},
              {"kib_per_s", rounded(result.kibPerSecond(), kTenths)},
              {"requests", requests},
              {"round_trip_ms",
               {{"median", rounded(result.roundTrips.medianMs, kMicrosecondsPerMillisecond)},
                {"p95", rounded(result.roundTrips.p95Ms, kMicrosecondsPerMillisecond)},
                {"max", rounded(result.roundTrips.maxMs, kMicrosecondsPerMillisecond)}}},
              {"poll_timeout_ms",
               {{"announced", result.announcedPollMs},
                {"waited", rounded(result.waitedMs, kMicrosecondsPerMillisecond)}}}};
    // The address and the expected and actual values appear only on a mismatch. A command that did
    // no verify gets "verify": null.
    if (result.verify) {
        const flash::VerifyOutcome& verify = *result.verify;
        json["verify"] = {{"matches", verify.matches()},
                          {"bytes_compared", verify.bytesCompared},
                          {"differing", verify.differing}};
        if (!verify.matches()) {
            json["verify"]["first_address"] = verify.firstAddress;
            json["verify"]["expected"] = verify.expected;
            json["verify"]["actual"] = verify.actual;
        }
    } else {
        json["verify"] = nullptr;
    }
    if (result.failedCall) {
        // The failed call's code is explained through describeCode. An unknown code still gets a
        // name and text, and is shown as hexCode digits.
        LibraryCode code = describeCode(result.failedCall->code);
        json["error"] = {{"call", dfu::nameOf(result.failedCall->call)},
                         {"code", hexCode(code.code)},
                         {"name", code.name},
                         {"meaning", code.meaning},
                         {"remedy", code.remedy}};
    } else {
        json["error"] = nullptr;
    }
    json["address"] = result.failedAddress ? Json(*result.failedAddress) : Json(nullptr);
    json["erased"] = sectorNumbers(result.erased);
    json["last_block_programmed"] =
        result.lastBlockProgrammed ? Json(*result.lastBlockProgrammed) : Json(nullptr);
    if (!result.file.empty()) {
        json["file"] = result.file;
    }
    if (result.imageDigest) {
        json["image"] = *result.imageDigest;
    }
    json["sectors"] = sectorNumbers(result.sectors);
    // Only write and verify report the sectors they left alone. Other commands omit the key.
    if (result.command == Command::Write || result.command == Command::Verify) {
        json["left_as_they_were"] = sectorNumbers(result.leftAsTheyWere);
    }
    json["usb_serial"] = result.usbSerial;
    if (result.information) {
        json["information"] = informationJson(*result.information);
    }
    if (result.plan) {
        json["plan"] = planJson(*result.plan);
    }
    return json;
}

Output::Output(std::ostream& out, std::ostream& err, OutputMode mode) : out_(out), err_(err), mode_(mode) {}

// The redraw thread runs on this object, so it must be stopped and joined before the members it
// uses are destroyed.
Output::~Output() {
    endProgress();
}

// The caller holds mutex_. errno is cleared first, so a failed stream leaves behind the error of
// this write only. When errno stays 0, no reason text is given.
void Output::writeOutLocked(std::string_view text) {
    if (outFailure_) {
        return;  // said once; the rest is lost
    }
    errno = 0;
    out_ << text << std::flush;
    if (out_) {
        return;
    }
    const int error = errno;
    // After the first failure, every later write returns at once, so the failure is reported on
    // standard error just once.
    outFailure_ = error;
    const std::string reason = error != 0 ? std::error_code(error, std::generic_category()).message() : "";
    // EPIPE means the reader went away, for example when the output is piped into a program that
    // stops reading. It is told apart because failureCodeLocked does not count it as an error.
    if (error == EPIPE) {
        err_ << "vondrel-cli: standard output was closed by its reader (" << reason
             << "): the rest of the output is lost; the command goes on to its end without it\n";
    } else {
        err_ << "vondrel-cli: cannot write standard output" << (reason.empty() ? "" : ": " + reason)
             << ". The command goes on to its end without it and exits with status 3 or higher: send the "
                "output where it can be written\n";
    }
    err_ << std::flush;
    // Text now sits below any drawn progress lines, so the next redraw must not move the cursor up
    // over it.
    linesDrawn_ = 0;
}

ExitCode Output::failureCodeLocked() const {
    // No failure, or a closed pipe, gives Done. Any other write error gives FileError.
    return outFailure_ && *outFailure_ != EPIPE ? ExitCode::FileError : ExitCode::Done;
}

ExitCode Output::failureCode() {
    std::lock_guard lock(mutex_);
    return failureCodeLocked();
}

// Called only from methods that already hold mutex_. It adds the newline that ends one JSON event.
void Output::jsonLine(const std::string& line) {
    writeOutLocked(line + '\n');
}

void Output::text(std::string_view text) {
    std::lock_guard lock(mutex_);
    writeOutLocked(text);
}

void Output::board(const Board& board, const BoardInformation* information, bool brief) {
    std::lock_guard lock(mutex_);
    // JSON mode always writes a board event. "information" is added only when the board was asked
    // for it.
    if (mode_.json) {
        Json json{{"event", "board"},       {"board", board.name()},    {"port_path", board.portPath},
                  {"serial", board.serial}, {"product", board.product}, {"vendor_id", board.vendorId}};
        if (information != nullptr) {
            json["information"] = informationJson(*information);
        }
        jsonLine(jsonText(json));
        return;
    }
    // In text mode a board without information is shown by describeBoards.
    if (information == nullptr) {
        writeOutLocked(describeBoards({board}));
        return;
    }
    // Brief mode puts product, version, flash size and each sector's address range on one line.
    if (brief) {
        std::string text = board.name() + "  " + printable(information->product) + "  " +
                           printable(information->version) + "  " + information->flashSize;
        for (const std::optional<device::SectorRange>& range :
             {std::optional(information->sectors.sector1), information->sectors.sector2}) {
            if (range) {
                text += "  " + nameOf(range->sector) + " " + hexAddress(range->start) + "-" +
                        hexAddress(range->end() - 1);
            }
        }
        writeOutLocked(text + '\n');
        return;
    }
    std::string text = board.name() + ":\n" + "  product:    " + printable(information->product) + '\n' +
                       "  version:    " + printable(information->version) + '\n' +
                       "  flash size: " + information->flashSize + '\n';
    for (const std::optional<device::SectorRange>& range :
         {std::optional(information->sectors.sector1), information->sectors.sector2}) {
        if (range) {
            text += "  sector " + std::to_string(static_cast<int>(range->sector)) + ":   " +
                    hexAddress(range->start) + "-" + hexAddress(range->end() - 1) + " (" +
                    std::to_string(range->size / 1024) + " KiB)\n";
        }
    }
    writeOutLocked(text);
}

void Output::warning(const std::string& board, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        jsonLine(jsonText(Json{{"event", "warning"}, {"board", board}, {"message", text}}));
        return;
    }
    // A warning without a board name has no prefix. Zeroing linesDrawn_ keeps the next redraw from
    // moving up over the warning and erasing it.
    err_ << "warning: " << (board.empty() ? "" : board + ": ") << text << '\n' << std::flush;
    linesDrawn_ = 0;
}

void Output::error(const std::string& text) {
    std::lock_guard lock(mutex_);
    errorLocked(text, "");
}

void Output::usageError(const std::string& text) {
    std::lock_guard lock(mutex_);
    errorLocked(text, "Run with --help for more information.\n");
}

// The latest error is kept for the "error" key of a JSON summary written later.
void Output::errorLocked(const std::string& text, const char* followingLine) {
    err_ << "vondrel-cli: " << text << '\n' << followingLine << std::flush;
    summaryError_ = text;
    linesDrawn_ = 0;
}

void Output::beginProgress(const std::vector<std::string>& boards) {
    std::lock_guard lock(mutex_);
    // Slot indices follow the order of the boards list. Those indices are the numbers that
    // progress() takes.
    slots_.clear();
    for (const std::string& board : boards) {
        slots_.push_back(slotFor(board, "starting"));
    }
    // At most one redraw thread runs. stopping_ is reset, so a thread started after endProgress
    // does not stop at once.
    if (showsProgressLines() && !redraw_.joinable()) {
        stopping_ = false;
        redraw_ = std::thread([this] { redrawLoop(); });
    }
}

Output::Slot Output::slotFor(const std::string& board, const std::string& phase) {
    Slot slot;
    slot.board = board;
    slot.progress.phase = phase;
    return slot;
}

void Output::progress(std::size_t slot, const Progress& progress) {
    // Progress that nobody sees returns before the lock, so frequent per-block calls stay cheap
    // when nothing is shown.
    if (mode_.quiet || (!mode_.json && !showsProgressLines())) {
        return;  // nobody sees progress: no lock taken for each block
    }
    std::lock_guard lock(mutex_);
    Slot& state = slots_.at(slot);
    // The old phase is compared before it is overwritten. A change of phase always produces a JSON
    // event.
    const bool newPhase = state.progress.phase != progress.phase;
    state.progress = progress;
    const auto now = std::chrono::steady_clock::now();
    // The clock for the time left starts at the first update with a known total.
    if (progress.total > 0 && !state.workStarted) {
        state.workStarted = now;
    }
    if (!mode_.json || progress.total == 0) {
        return;  // the redraw thread shows it on a terminal
    }
    // Between phase changes, each slot sends at most one event per kProgressInterval. Updates
    // every 10 ms, for example, give about one event each 250 ms.
    if (newPhase || now - state.lastEvent >= kProgressInterval) {
        state.lastEvent = now;
        jsonLine(jsonText(Json{{"event", "progress"},
                               {"board", state.board},
                               {"phase", progress.phase},
                               {"done", progress.done},
                               {"total", progress.total},
                               {"unit", progress.unit == ProgressUnit::Bytes ? "bytes" : "sectors"}}));
    }
}

void Output::redrawLoop() {
    // The lock is held while drawing. wait_for releases it while sleeping, and the loop wakes
    // every kProgressInterval or when endProgress notifies.
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        redrawLocked();
        wake_.wait_for(lock, kProgressInterval);
    }
    // One last redraw after stopping leaves the final state of the slots on the screen.
    redrawLocked();
}

void Output::redrawLocked() {
    if (linesDrawn_ > 0) {
        // The cursor moves up over the lines drawn last time. "\r\x1b[J" then clears from there to
        // the end of the screen before drawing again.
        err_ << "\x1b[" << linesDrawn_ << "A";
    }
    // Lines of boards that have ended since the last redraw are cleared below the new ones.
    err_ << "\r\x1b[J";
    linesDrawn_ = 0;
    for (const Slot& slot : slots_) {
        // Removed slots keep their place in the vector but draw nothing.
        if (!slot.active) {
            continue;
        }
        err_ << slot.board << (slot.note.empty() ? "" : "  " + slot.note) << "  "
             << progressText(slot.progress, slot.workStarted) << '\n';
        ++linesDrawn_;
    }
    if (!footer_.empty()) {
        err_ << footer_ << '\n';
        ++linesDrawn_;
    }
    err_ << std::flush;
}

void Output::endProgress() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock, so the redraw loop sees it on its next check.
        // notify_all then cuts its wait short.
        stopping_ = true;
    }
    wake_.notify_all();
    // When no thread is running, or it was already joined, this returns at once.
    if (redraw_.joinable()) {
        redraw_.join();
    }
}

void Output::result(const BoardResult& result) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        jsonLine(jsonText(resultJson(result)));
        return;
    }
    // Text mode sends a failed board's message to standard error. A done board is reported on
    // standard output unless quiet is set or doneText has nothing to say.
    if (result.exitCode != ExitCode::Done) {
        err_ << "vondrel-cli: " << result.board << ": " << result.message << '\n' << std::flush;
        linesDrawn_ = 0;
    } else if (const std::string done = doneText(result); !done.empty() && !mode_.quiet) {
        writeOutLocked(result.board + ": " + done + '\n');
    }
}

void Output::check(const std::string& name, bool ok, const std::string& detail, const std::string& fix) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        jsonLine(jsonText(
            Json{{"event", "check"}, {"check", name}, {"ok", ok}, {"detail", detail}, {"fix", fix}}));
        return;
    }
    // "ok" is padded to the width of "PROBLEM  " so that the check names line up.
    writeOutLocked((ok ? "ok       " : "PROBLEM  ") + name + ": " + detail +
                   (fix.empty() ? "" : " Fix: " + fix) + '\n');
}

namespace {

// A station's name and line as fields of its events; a line of null when it has none.
void addStationName(Json& json, const StationName& name) {
    json["station"] = name.station;
    // A station off the line still gets the "line" key, with the value null.
    json["line"] = name.line.empty() ? Json(nullptr) : Json(name.line);
}

}  // namespace

void Output::jsonSummaryLocked(std::size_t boards, const std::map<std::string, int>& outcomes,
                               ExitCode exitCode, const StationName* name) {
    Json json{{"event", "summary"},
              {"boards", boards},
              {"outcomes", outcomes},
              {"exit_code", exitStatus(worse(exitCode, failureCodeLocked()))}};
    if (name != nullptr) {
        addStationName(json, *name);
    }
    if (!summaryError_.empty()) {
        json["error"] = summaryError_;
    }
    jsonLine(jsonText(json));
}

void Output::listSummary(std::size_t boards, ExitCode exitCode) {
    std::lock_guard lock(mutex_);
    // A listing's summary exists only in JSON mode. Text mode prints nothing here.
    if (mode_.json) {
        jsonSummaryLocked(boards, {}, exitCode);
    }
}

void Output::summary(const std::vector<BoardResult>& results, ExitCode exitCode, bool table) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        // The outcomes are counted by their text, so each distinct outcome string becomes one key.
        std::map<std::string, int> outcomes;
        for (const BoardResult& result : results) {
            ++outcomes[result.outcome];
        }
        jsonSummaryLocked(results.size(), outcomes, exitCode);
        return;
    }
    // The table needs text mode, quiet off, a table asked for and at least one result.
    if (mode_.quiet || !table || results.empty()) {
        return;
    }
    // The last column says why a board did not end done; the full message is on standard error.
    char line[256];
    std::snprintf(line, sizeof line, "%-12s %-16s %9s %9s\n", "board", "result", "seconds", "KiB/s");
    std::string text = line;
    for (const BoardResult& result : results) {
        // headline shortens the failure message for the table's last column.
        const std::string why = result.exitCode == ExitCode::Done ? "" : "  " + headline(result.message);
        std::snprintf(line, sizeof line, "%-12s %-16s %9s %9s%s\n", result.board.c_str(),
                      result.outcome.c_str(), fixed(result.seconds, 2).c_str(),
                      fixed(result.kibPerSecond(), 1).c_str(), why.c_str());
        text += line;
    }
    writeOutLocked(text);
}

void Output::summary(const std::map<std::string, int>& outcomes, ExitCode exitCode, const StationName& name) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        int boards = 0;
        // The board count is the sum of the outcome counts.
        for (const auto& [outcome, count] : outcomes) {
            boards += count;
        }
        jsonSummaryLocked(static_cast<std::size_t>(boards), outcomes, exitCode, &name);
    }
}

std::size_t Output::addProgressSlot(const std::string& board) {
    std::lock_guard lock(mutex_);
    // The first inactive slot is reused. Otherwise one is added at the end. Either way the indices
    // of active slots stay the same.
    auto free = std::ranges::find(slots_, false, &Slot::active);
    if (free == slots_.end()) {
        free = slots_.insert(free, Slot{});
    }
    *free = slotFor(board, "arrived");
    return static_cast<std::size_t>(free - slots_.begin());
}

void Output::setProgressNote(std::size_t slot, const std::string& note) {
    std::lock_guard lock(mutex_);
    slots_.at(slot).note = note;
}

void Output::removeProgressSlot(std::size_t slot) {
    std::lock_guard lock(mutex_);
    // The slot only turns inactive, so other boards' indices do not shift. The next redraw clears
    // its line.
    slots_.at(slot).active = false;
}

void Output::setProgressFooter(const std::string& text) {
    std::lock_guard lock(mutex_);
    footer_ = text;
}

void Output::boardEvent(const char* event, const Board& board) {
    std::lock_guard lock(mutex_);
    // Arrival and departure events exist only in JSON mode.
    if (mode_.json) {
        jsonLine(jsonText(Json{{"event", event},
                               {"board", board.name()},
                               {"port_path", board.portPath},
                               {"serial", board.serial}}));
    }
}

void Output::boardArrived(const Board& board) {
    boardEvent("arrived", board);
}

void Output::boardLeft(const Board& board) {
    boardEvent("left", board);
}

void Output::station(const StationState& state) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        Json json{{"event", "station"},
                  {"state", state.state},
                  {"handled", state.counts.handled},
                  {"done", state.counts.done},
                  {"failed", state.counts.failed},
                  {"under_way", state.counts.underWay}};
        // "left_alone" goes only with "started". The station's name is omitted from "stopping".
        if (state.state == "started") {
            json["left_alone"] = state.leftAlone;
        }
        if (state.state != "stopping") {
            addStationName(json, state.name);
        }
        if (!state.reason.empty()) {
            json["reason"] = state.reason;
        }
        if (state.exitCode) {
            json["exit_code"] = exitStatus(*state.exitCode);
        }
        jsonLine(jsonText(json));
        return;
    }
    if (mode_.quiet) {
        return;
    }
    // "started" and "stopping" go to standard error. Any other state is the final count and goes
    // to standard output.
    if (state.state == "started") {
        if (!state.name.line.empty()) {
            err_ << "station: " << state.name.station << " on the line " << state.name.line << '\n';
        }
        err_ << "station: waiting for boards; each one plugged in is written (Ctrl+C stops)\n";
        if (!state.leftAlone.empty()) {
            err_ << "station: left alone, as they were attached before the start (--include-attached flashes "
                    "them):";
            for (const std::string& board : state.leftAlone) {
                err_ << ' ' << board;
            }
            err_ << '\n';
        }
    } else if (state.state == "stopping") {
        err_ << "station: stopping (" << state.reason << "); " << state.counts.underWay
             << " board(s) under way finish first\n";
    } else {
        writeOutLocked("station: " + std::to_string(state.counts.handled) +
                       " board(s) handled: " + std::to_string(state.counts.done) + " done, " +
                       std::to_string(state.counts.failed) + " failed\n");
    }
    err_ << std::flush;
    linesDrawn_ = 0;
}

void Output::stationNote(const std::string& text) {
    std::lock_guard lock(mutex_);
    err_ << "station: " << text << '\n' << std::flush;
    linesDrawn_ = 0;
}

void Output::stationStarted(const std::string& recordLine) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        // The record line is written as it is given.
        jsonLine(recordLine);
    }
}

// JSON mode writes only the record line. Text mode gives a failed board's message on standard
// error, then a one-line result on standard output unless quiet is set, failed or not.
void Output::stationResult(const BoardResult& result, const std::string& recordLine,
                           const std::string& serial) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        jsonLine(recordLine);
        return;
    }
    if (result.exitCode != ExitCode::Done) {
        err_ << "vondrel-cli: " << result.board << ": " << result.message << '\n' << std::flush;
    }
    if (!mode_.quiet) {
        writeOutLocked(result.board + "  " + result.outcome + (serial.empty() ? "" : "  serial " + serial) +
                       "  " + fixed(result.seconds, 2) + " s\n");
    }
    linesDrawn_ = 0;
}

}  // namespace cli
