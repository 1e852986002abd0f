// SPDX-License-Identifier: MIT
#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Hex.h"
#include "LibraryCodes.h"
#include "PrintableText.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// Terminal redraws and JSON progress events: at most this often per board, besides each new phase.
constexpr std::chrono::milliseconds kProgressInterval{250};

// One event as a line of JSON. Text from outside (a file name in a message, a board's strings) need not
// be valid UTF-8: such bytes become U+FFFD rather than an exception that would end the program.
std::string jsonText(const Json& event) {
    return event.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

Json sectorsJson(const device::SectorMap& map) {
    Json sectors = Json::array();
    for (const std::optional<device::SectorRange>& range : {std::optional(map.sector1), map.sector2}) {
        if (range) {
            sectors.push_back({{"sector", static_cast<int>(range->sector)},
                               {"start", range->start},
                               {"size", range->size}});
        }
    }
    return sectors;
}

Json resultJson(const BoardResult& result) {
    Json requests = Json::object();
    for (int call = 0; call < dfu::kCallCount; ++call) {
        requests[dfu::nameOf(static_cast<dfu::Call>(call))] =
            result.requests.at(static_cast<std::size_t>(call));
    }
    Json json{{"event", "result"},
              {"board", result.board},
              {"command", commandName(result.command)},
              {"outcome", result.outcome},
              {"exit_code", exitStatus(result.exitCode)},
              {"message", result.message},
              {"bytes", result.bytes},
              {"seconds", result.seconds},
              {"kib_per_s", result.kibPerSecond()},
              {"requests", requests},
              {"round_trip_ms",
               {{"median", result.roundTrips.medianMs},
                {"p95", result.roundTrips.p95Ms},
                {"max", result.roundTrips.maxMs}}},
              {"poll_timeout_ms", {{"announced", result.announcedPollMs}, {"waited", result.waitedMs}}}};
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
    Json erased = Json::array();
    for (const device::Sector sector : result.erased) {
        erased.push_back(static_cast<int>(sector));
    }
    json["erased"] = erased;
    json["last_block_programmed"] =
        result.lastBlockProgrammed ? Json(*result.lastBlockProgrammed) : Json(nullptr);
    if (result.plan) {
        json["plan"] = *result.plan;
    }
    return json;
}

}  // namespace

Output::Output(std::ostream& out, std::ostream& err, OutputMode mode) : out_(out), err_(err), mode_(mode) {}

Output::~Output() {
    endProgress();
}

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
    outFailure_ = error;
    const std::string reason = error != 0 ? std::error_code(error, std::generic_category()).message() : "";
    if (error == EPIPE) {
        err_ << "vondrel-cli: standard output was closed by its reader (" << reason
             << "): the rest of the output is lost; the command goes on to its end without it\n";
    } else {
        err_ << "vondrel-cli: cannot write standard output" << (reason.empty() ? "" : ": " + reason)
             << ". The command goes on to its end without it and exits with status 3 or higher: send the "
                "output where it can be written\n";
    }
    err_ << std::flush;
    linesDrawn_ = 0;
}

ExitCode Output::failureCodeLocked() const {
    return outFailure_ && *outFailure_ != EPIPE ? ExitCode::FileError : ExitCode::Done;
}

ExitCode Output::failureCode() {
    std::lock_guard lock(mutex_);
    return failureCodeLocked();
}

void Output::jsonLine(const std::string& line) {
    writeOutLocked(line + '\n');
}

void Output::text(std::string_view text) {
    std::lock_guard lock(mutex_);
    writeOutLocked(text);
}

void Output::board(const Board& board, const BoardInformation* information) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        Json json{{"event", "board"},       {"board", board.name()},    {"port_path", board.portPath},
                  {"serial", board.serial}, {"product", board.product}, {"vendor_id", board.vendorId}};
        if (information != nullptr) {
            json["information"] = {{"product", information->product},
                                   {"version", information->version},
                                   {"flash_size", information->flashSize},
                                   {"sectors", sectorsJson(information->sectors)}};
        }
        jsonLine(jsonText(json));
        return;
    }
    if (information == nullptr) {
        writeOutLocked(describeBoards({board}));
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

void Output::errorLocked(const std::string& text, const char* followingLine) {
    err_ << "vondrel-cli: " << text << '\n' << followingLine << std::flush;
    summaryError_ = text;
    linesDrawn_ = 0;
}

void Output::beginProgress(const std::vector<std::string>& boards) {
    std::lock_guard lock(mutex_);
    slots_.clear();
    for (const std::string& board : boards) {
        slots_.push_back(Slot{board, "starting", 0, 0, {}});
    }
    if (showsProgressLines() && !redraw_.joinable()) {
        stopping_ = false;
        redraw_ = std::thread([this] { redrawLoop(); });
    }
}

void Output::progress(std::size_t slot, const std::string& phase, std::uint64_t done, std::uint64_t total) {
    if (mode_.quiet || (!mode_.json && !showsProgressLines())) {
        return;  // nobody sees progress: no lock taken for each block
    }
    std::lock_guard lock(mutex_);
    Slot& state = slots_.at(slot);
    bool newPhase = state.phase != phase;
    if (newPhase) {
        state.phase = phase;
    }
    state.done = done;
    state.total = total;
    if (!mode_.json) {
        return;  // the redraw thread shows it on a terminal
    }
    auto now = std::chrono::steady_clock::now();
    if (newPhase || now - state.lastEvent >= kProgressInterval) {
        state.lastEvent = now;
        jsonLine(jsonText(Json{{"event", "progress"},
                               {"board", state.board},
                               {"phase", phase},
                               {"done", done},
                               {"total", total}}));
    }
}

void Output::redrawLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        redrawLocked();
        wake_.wait_for(lock, kProgressInterval);
    }
    redrawLocked();
}

void Output::redrawLocked() {
    if (linesDrawn_ > 0) {
        err_ << "\x1b[" << linesDrawn_ << "A";
    }
    for (const Slot& slot : slots_) {
        err_ << "\r\x1b[K" << slot.board << "  " << slot.phase;
        if (slot.total > 0) {
            err_ << ' ' << slot.done * 100 / slot.total << '%';
        }
        err_ << '\n';
    }
    err_ << std::flush;
    linesDrawn_ = slots_.size();
}

void Output::endProgress() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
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
    if (result.exitCode != ExitCode::Done) {
        err_ << "vondrel-cli: " << result.board << ": " << result.message << '\n' << std::flush;
        linesDrawn_ = 0;
    } else if (result.plan && !mode_.quiet) {
        writeOutLocked(result.board + ": plan: " + *result.plan + '\n');
    }
}

void Output::check(const std::string& name, bool ok, const std::string& detail, const std::string& fix) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        jsonLine(jsonText(
            Json{{"event", "check"}, {"check", name}, {"ok", ok}, {"detail", detail}, {"fix", fix}}));
        return;
    }
    writeOutLocked((ok ? "ok       " : "PROBLEM  ") + name + ": " + detail +
                   (fix.empty() ? "" : " Fix: " + fix) + '\n');
}

void Output::jsonSummaryLocked(std::size_t boards, const std::map<std::string, int>& outcomes,
                               ExitCode exitCode) {
    Json json{{"event", "summary"},
              {"boards", boards},
              {"outcomes", outcomes},
              {"exit_code", exitStatus(worse(exitCode, failureCodeLocked()))}};
    if (!summaryError_.empty()) {
        json["error"] = summaryError_;
    }
    jsonLine(jsonText(json));
}

void Output::listSummary(std::size_t boards, ExitCode exitCode) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        jsonSummaryLocked(boards, {}, exitCode);
    }
}

void Output::summary(const std::vector<BoardResult>& results, ExitCode exitCode, bool table) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        std::map<std::string, int> outcomes;
        for (const BoardResult& result : results) {
            ++outcomes[result.outcome];
        }
        jsonSummaryLocked(results.size(), outcomes, exitCode);
        return;
    }
    if (mode_.quiet || !table || results.empty()) {
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%-12s %-16s %9s %9s\n", "board", "result", "seconds", "KiB/s");
    std::string text = line;
    for (const BoardResult& result : results) {
        std::snprintf(line, sizeof line, "%-12s %-16s %9s %9s\n", result.board.c_str(),
                      result.outcome.c_str(), fixed(result.seconds, 2).c_str(),
                      fixed(result.kibPerSecond(), 1).c_str());
        text += line;
    }
    writeOutLocked(text);
}

}  // namespace cli
