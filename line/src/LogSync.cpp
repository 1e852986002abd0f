// SPDX-License-Identifier: MIT
#include "line/LogSync.h"

#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "line/BoardRows.h"
#include "line/LineError.h"
#include "line/LineSchema.h"

namespace line {
namespace {

using Json = nlohmann::ordered_json;
using KeyTuple = std::tuple<std::string, std::string, std::string, std::int64_t>;

KeyTuple tupleOf(const BoardKey& key) {
    return {key.station, key.host, key.stationStarted, key.sequence};
}

// Parsing without exceptions turns malformed JSON into a discarded value; it and any non-object
// become a null Json, so the caller sees no event.
Json recordOf(const std::string& line) {
    Json record = Json::parse(line, nullptr, false);
    return record.is_object() ? record : Json();
}

}  // namespace

SyncReport syncLog(Connection& connection, std::istream& log) {
    // A database without a line is one failure, not one per record.
    lineNumbers(connection);
    BoardTable table(connection);
    SyncReport report;
    std::set<KeyTuple> started;
    std::set<KeyTuple> ended;
    std::size_t lineNumber = 0;
    for (std::string line; std::getline(log, line);) {
        ++lineNumber;
        const Json record = recordOf(line);
        const std::string event = record.is_object() ? record.value("event", "") : "";
        if (event == "started") {
            const std::optional<StartedRow> row = startedRowOf(record, "");
            if (row) {
                started.insert(tupleOf(row->key));
            } else {
                ++report.skipped;
            }
            continue;
        }
        // A record with another event, or a result that outcomeRowOf rejects, counts as skipped;
        // blank lines do not.
        const std::optional<OutcomeRow> row = event == "result" ? outcomeRowOf(record) : std::nullopt;
        if (!row) {
            report.skipped += line.empty() ? 0u : 1u;
            continue;
        }
        // The board counts as ended even if its outcome is refused below, so it is never also
        // counted as unfinished.
        ended.insert(tupleOf(row->started.key));
        try {
            // A true return counts as added, a false one as already there.
            ++(table.recordOutcome(*row) ? report.added : report.alreadyThere);
        } catch (const LineError& error) {
            // Only a refused statement is noted against its log line; any other fault ends the
            // whole sync.
            if (error.fault() != LineFault::Statement) {
                throw;
            }
            report.refused.push_back("line " + std::to_string(lineNumber) + " (board " + row->started.board +
                                     "): " + error.what());
        }
    }
    // The sets count each board key once, however often the log repeats it.
    for (const KeyTuple& key : started) {
        report.unfinished += ended.contains(key) ? 0u : 1u;
    }
    return report;
}

}  // namespace line
