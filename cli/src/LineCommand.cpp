// SPDX-License-Identifier: MIT
#include "LineCommand.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "WholeNumberText.h"
#include "line/LineError.h"
#include "line/LineReport.h"
#include "line/LineSchema.h"
#include "line/LogSync.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// Empty text means the option was not given and yields the fallback. Otherwise the text must be a
// whole number from 0 to kWidestRange.last, checked by parseWholeNumber. Anything else is a
// UsageError that names the option, for example "--first takes a whole number from 0 to …, not
// 'abc'".
std::int64_t numberOption(const std::string& name, const std::string& text, std::int64_t fallback) {
    if (text.empty()) {
        return fallback;
    }
    const std::optional<std::uint64_t> number =
        parseWholeNumber(text, 0, static_cast<std::uint64_t>(line::kWidestRange.last));
    if (!number) {
        throw UsageError{name + " takes a whole number from 0 to " + std::to_string(line::kWidestRange.last) +
                         ", not '" + text + "'"};
    }
    // The parse is bounded by kWidestRange.last, so the value handed back never exceeds the line's
    // widest last number.
    return static_cast<std::int64_t>(*number);
}

// Both ends are inclusive and printed as they stand, for example "1 to 1000".
std::string rangeText(const line::NumberRange& range) {
    return std::to_string(range.first) + " to " + std::to_string(range.last);
}

// The line's numbers as text: "1 to 1000, next 17", or "used up".
std::string numbersText(const line::LineNumbers& numbers) {
    // With no next number, the text ends in ", all used up", for example "1 to 1000, all used up".
    return rangeText(numbers.range) +
           (numbers.next ? ", next " + std::to_string(*numbers.next) : std::string(", all used up"));
}

// The "next" key is always present and is null once the numbers are used up, so a reader need not
// test whether the key exists.
Json numbersJson(const line::LineNumbers& numbers) {
    return Json{{"first", numbers.range.first},
                {"last", numbers.range.last},
                {"next", numbers.next ? Json(*numbers.next) : Json(nullptr)}};
}

// An option that is not given defaults to 1 for the first number and kWidestRange.last for the
// last. The range is checked before the database is touched, so a bad pair changes nothing.
ExitCode runInit(const Options& options, Output& output, line::Connection& connection) {
    const line::NumberRange range{numberOption("--first", options.first, 1),
                                  numberOption("--last", options.last, line::kWidestRange.last)};
    // Equal ends are allowed and give a line of a single number. With --first 10 --last 5 the
    // command stops here with a UsageError.
    if (range.first > range.last) {
        throw UsageError{"--first " + std::to_string(range.first) + " is past --last " +
                         std::to_string(range.last) + ": the line would have no number to give"};
    }
    // The result says whether a line was created now, or whether the database already held one. In
    // the second case the numbers are that existing line's own.
    const line::SetUpResult result = line::setUpLine(connection, range);
    if (options.json) {
        output.text(
            Json{{"event", "line"}, {"created", result.created}, {"numbers", numbersJson(result.numbers)}}
                .dump() +
            "\n");
    } else if (result.created) {
        output.text("line: set up in " + connection.name() + ": serial numbers " +
                    numbersText(result.numbers) + "\n");
    } else {
        output.text("line: " + connection.name() + " holds a line already (serial numbers " +
                    numbersText(result.numbers) + "); nothing was changed\n");
    }
    // The options are only ignored on an existing line, and the warning says so and names the
    // range that stays. The command still ends Done.
    if (!result.created && (!options.first.empty() || !options.last.empty())) {
        output.warning("", "--first and --last apply to a new line only: the line's numbers stay " +
                               rangeText(result.numbers.range));
    }
    return ExitCode::Done;
}

// The path is rebuilt from the option's bytes as UTF-8 text. The file is opened in binary mode.
ExitCode runSync(const Options& options, Output& output, line::Connection& connection) {
    std::ifstream log(std::filesystem::path(std::u8string(options.logPath.begin(), options.logPath.end())),
                      std::ios::binary);
    // A file that cannot be opened ends the command before anything is synced.
    if (!log) {
        output.error("Cannot open file " + options.logPath + ": give the record file (--log) of a station");
        return ExitCode::FileError;
    }
    const line::SyncReport report = line::syncLog(connection, log);
    // Each refused entry is also given as a warning. In JSON mode these warnings come as separate
    // events, ahead of the sync event that lists them again.
    for (const std::string& refused : report.refused) {
        output.warning("", refused);
    }
    if (options.json) {
        output.text(Json{{"event", "sync"},
                         {"added", report.added},
                         {"already_there", report.alreadyThere},
                         {"unfinished", report.unfinished},
                         {"skipped", report.skipped},
                         {"refused", report.refused}}
                        .dump() +
                    "\n");
    } else {
        output.text("line sync: " + std::to_string(report.added) + " outcome(s) added, " +
                    std::to_string(report.alreadyThere) + " already there, " +
                    std::to_string(report.unfinished) + " board(s) started without an outcome in the file, " +
                    std::to_string(report.skipped) + " line(s) not a line station's record\n");
    }
    // One refused entry is enough to make the exit code FileError, even when other outcomes were
    // added.
    return report.refused.empty() ? ExitCode::Done : ExitCode::FileError;
}

// Each range becomes a two-number array, for example {5, 9} gives [5,9].
Json rangesJson(const std::vector<line::SerialRange>& ranges) {
    Json json = Json::array();
    for (const line::SerialRange& range : ranges) {
        json.push_back(Json::array({range.first, range.last}));
    }
    return json;
}

// A range of one number prints as that number alone, and the ranges are joined by commas. For
// example {5,5} and {7,9} give "5, 7-9", and no ranges at all give "none".
std::string rangesText(const std::vector<line::SerialRange>& ranges) {
    std::string text;
    for (const line::SerialRange& range : ranges) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(range.first);
        if (range.last != range.first) {
            text += '-';
            text += std::to_string(range.last);
        }
    }
    return text.empty() ? "none" : text;
}

Json countsJson(const line::BoardCounts& counts) {
    // The "station" key is written only for a named entry, and it comes first. update then appends
    // the counts after it, and ordered_json keeps that order.
    Json json = counts.station.empty() ? Json::object() : Json{{"station", counts.station}};
    json.update(Json{{"done", counts.done},
                     {"failed", counts.failed},
                     {"interrupted", counts.interrupted},
                     {"unknown", counts.unknown},
                     {"serials_used", counts.serialsUsed},
                     {"serials", rangesJson(counts.serials)}});
    return json;
}

// The column widths are 20, 6, 6, 11 and 7. They line up with the header written by printReport,
// so a change to one needs the same change to the other.
std::string countsText(const std::string& who, const line::BoardCounts& counts) {
    char line[160];
    std::snprintf(line, sizeof line, "%-20s %6lld %6lld %11lld %7lld  ", who.c_str(),
                  static_cast<long long>(counts.done), static_cast<long long>(counts.failed),
                  static_cast<long long>(counts.interrupted), static_cast<long long>(counts.unknown));
    return line + rangesText(counts.serials) + "\n";
}

void printReport(const line::LineReport& report, bool json, Output& output) {
    // JSON mode writes the whole report as one event line: the stations, the total and the
    // failures together.
    if (json) {
        Json stations = Json::array();
        for (const line::BoardCounts& station : report.stations) {
            stations.push_back(countsJson(station));
        }
        Json failures = Json::array();
        for (const line::BoardFailure& failure : report.failures) {
            failures.push_back(Json{{"station", failure.station},
                                    {"host", failure.host},
                                    {"board", failure.board},
                                    {"serial", failure.serial ? Json(*failure.serial) : Json(nullptr)},
                                    {"outcome", failure.outcome},
                                    {"started_at", failure.startedAt},
                                    {"cause", failure.cause}});
        }
        output.text(Json{{"event", "report"},
                         {"since", report.since ? Json(*report.since) : Json(nullptr)},
                         {"stations", stations},
                         {"total", countsJson(report.total)},
                         {"failures", failures}}
                        .dump() +
                    "\n");
        return;
    }
    // Without a since time the report covers every board the line has.
    std::string text =
        report.since ? "boards started since " + *report.since + "\n" : "every board of the line\n";
    text += "station                done failed interrupted unknown  serial numbers\n";
    for (const line::BoardCounts& station : report.stations) {
        text += countsText(station.station, station);
    }
    text += countsText("total", report.total);
    // The "not done" heading appears only when there is at least one failure.
    if (!report.failures.empty()) {
        text += "\nnot done:\n";
    }
    for (const line::BoardFailure& failure : report.failures) {
        text += "  " + failure.startedAt + "  " + failure.station + "  " + failure.board + "  serial " +
                (failure.serial ? std::to_string(*failure.serial) : std::string("none")) + "  " +
                failure.outcome + ": " + failure.cause + "\n";
    }
    output.text(text);
}

}  // namespace

ExitCode runLineCommand(const Options& options, Output& output) {
    try {
        // One connection serves the whole command. Any action other than "init" or "sync" falls
        // through to the report.
        line::Connection connection{line::LineAddress(options.line)};
        if (options.lineAction == "init") {
            return runInit(options, output, connection);
        }
        if (options.lineAction == "sync") {
            return runSync(options, output, connection);
        }
        printReport(line::readLineReport(connection,
                                         options.since.empty() ? std::nullopt : std::optional(options.since)),
                    options.json, output);
        return ExitCode::Done;
    } catch (const line::LineError& error) {
        // A bad address or a bad time is something the user typed, so it becomes a UsageError.
        // Other line faults are printed here.
        if (error.fault() == line::LineFault::BadAddress || error.fault() == line::LineFault::BadTime) {
            throw UsageError{error.what()};
        }
        output.error(error.what());
        // Used-up numbers are the line's limit and count as a failed operation. Every other fault
        // counts as a file error.
        return error.fault() == line::LineFault::NumbersUsedUp ? ExitCode::OperationFailed
                                                               : ExitCode::FileError;
    }
}

}  // namespace cli
