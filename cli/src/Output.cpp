// SPDX-License-Identifier: MIT
#include "Output.h"

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "LibraryCodes.h"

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

Json sectorsJson(const SectorMap& map) {
    Json sectors = Json::array();
    for (const std::optional<SectorRange>& range : {std::optional(map.sector1), map.sector2}) {
        if (range) {
            sectors.push_back({{"sector", static_cast<int>(range->sector)},
                               {"start", range->start},
                               {"size", range->size}});
        }
    }
    return sectors;
}

Json resultJson(const BoardResult& result) {
    // The calls that the board's own device made, by C name; listing the boards is no board's.
    Json requests = Json::object();
    for (const qv8dfu::FunctionEntry& entry : qv8dfu::kFunctions) {
        if (entry.kind != qv8dfu::FunctionKind::DeviceList) {
            requests[entry.name] = result.requests.at(static_cast<std::size_t>(entry.function));
        }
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
        const VerifyOutcome& verify = *result.verify;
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

void Output::jsonLine(const std::string& line) {
    out_ << line << '\n' << std::flush;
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
        out_ << describeBoards({board});
        return;
    }
    out_ << board.name() << ":\n"
         << "  product:    " << information->product << '\n'
         << "  version:    " << information->version << '\n'
         << "  flash size: " << information->flashSize << '\n';
    for (const std::optional<SectorRange>& range :
         {std::optional(information->sectors.sector1), information->sectors.sector2}) {
        if (range) {
            out_ << "  sector " << static_cast<int>(range->sector) << ":   " << hexAddress(range->start)
                 << "-" << hexAddress(range->end() - 1) << " (" << range->size / 1024 << " KiB)\n";
        }
    }
    out_ << std::flush;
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
    err_ << "vondrel-cli: " << text << '\n' << std::flush;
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
    if (!mode_.json && !showsProgressLines()) {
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
        out_ << result.board << ": plan: " << *result.plan << '\n' << std::flush;
    }
}

void Output::check(const std::string& name, bool ok, const std::string& detail, const std::string& fix) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        jsonLine(jsonText(
            Json{{"event", "check"}, {"check", name}, {"ok", ok}, {"detail", detail}, {"fix", fix}}));
        return;
    }
    out_ << (ok ? "ok       " : "PROBLEM  ") << name << ": " << detail << (fix.empty() ? "" : " Fix: " + fix)
         << '\n'
         << std::flush;
}

void Output::summary(const std::vector<BoardResult>& results, ExitCode exitCode, bool table) {
    std::lock_guard lock(mutex_);
    if (mode_.json) {
        std::map<std::string, int> outcomes;
        for (const BoardResult& result : results) {
            ++outcomes[result.outcome];
        }
        Json json{{"event", "summary"},
                  {"boards", results.size()},
                  {"outcomes", outcomes},
                  {"exit_code", exitStatus(exitCode)}};
        if (!summaryError_.empty()) {
            json["error"] = summaryError_;
        }
        jsonLine(jsonText(json));
        return;
    }
    if (mode_.quiet || !table || results.empty()) {
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%-12s %-16s %9s %9s\n", "board", "result", "seconds", "KiB/s");
    out_ << line;
    for (const BoardResult& result : results) {
        std::snprintf(line, sizeof line, "%-12s %-16s %9s %9s\n", result.board.c_str(),
                      result.outcome.c_str(), fixed(result.seconds, 2).c_str(),
                      fixed(result.kibPerSecond(), 1).c_str());
        out_ << line;
    }
    out_ << std::flush;
}

}  // namespace cli
