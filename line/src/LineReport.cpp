// SPDX-License-Identifier: MIT
#include "line/LineReport.h"

#include <algorithm>

#include "line/LineError.h"
#include "line/LineSchema.h"

namespace line {
namespace {

// A timestamptz as the station's records write times: UTC, ISO 8601, with milliseconds.
std::string utcText(const std::string& value) {
    // This builds SQL text, not a parameter, so only fixed expressions such as a column name or
    // "$1::timestamptz" may go in. It yields, for example, 2026-03-01T07:00:00.000Z.
    return "to_char(" + value + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
}

// The boards counted: those that started at $1 or later, or all when $1 is null.
const std::string kSince = "($1::timestamptz IS NULL OR started_at >= $1::timestamptz)";

// The class of the server's codes for data it cannot read (22007 a bad time, 22008 one out of range).
constexpr const char* kDataExceptionClass = "22";

// The server reads the text in its session's time zone, so the report states the moment it counted
// from in UTC. An error of class 22 becomes BadTime. Any other error, such as a lost connection,
// is rethrown as it was.
std::optional<std::string> normalisedSince(Connection& connection, const std::optional<std::string>& since) {
    if (!since) {
        return std::nullopt;
    }
    try {
        return connection.run("SELECT " + utcText("$1::timestamptz"), {*since}).text(0, 0);
    } catch (const LineError& error) {
        if (!error.sqlState().starts_with(kDataExceptionClass)) {
            throw;
        }
        throw LineError(LineFault::BadTime,
                        "'" + *since +
                            "' is no time that the database reads: give a date and time such as 2026-03-01, "
                            "'2026-03-01 08:00', '2026-03-01T08:00:00+01:00', or today or yesterday",
                        error.sqlState());
    }
}

// Linear search; null when no counted station has that name.
BoardCounts* stationNamed(std::vector<BoardCounts>& stations, const std::string& name) {
    const auto found = std::ranges::find(stations, name, &BoardCounts::station);
    return found == stations.end() ? nullptr : &*found;
}

std::optional<std::int64_t> optionalNumber(const Rows& rows, int row, int column) {
    return rows.isNull(row, column) ? std::nullopt : std::optional(rows.number(row, column));
}

// A row without an outcome makes `outcome NOT IN (...)` null, so it counts only as unknown, never
// as failed. count(serial) skips null serials. Each station's counts are added into the total.
void readCounts(Connection& connection, const Parameter& since, LineReport& report) {
    const Rows rows = connection.run(
        "SELECT station, count(*) FILTER (WHERE outcome = 'done'), count(*) FILTER (WHERE outcome NOT IN "
        "('done', 'interrupted', 'unknown')), count(*) FILTER (WHERE outcome = 'interrupted'), count(*) "
        "FILTER (WHERE outcome IS NULL OR outcome = 'unknown'), count(serial) FROM vondrel.boards WHERE " +
            kSince + " GROUP BY station ORDER BY station",
        {since});
    for (int row = 0; row < rows.count(); ++row) {
        const BoardCounts counts{rows.text(row, 0),
                                 rows.number(row, 1),
                                 rows.number(row, 2),
                                 rows.number(row, 3),
                                 rows.number(row, 4),
                                 rows.number(row, 5),
                                 {}};
        report.stations.push_back(counts);
        report.total.done += counts.done;
        report.total.failed += counts.failed;
        report.total.interrupted += counts.interrupted;
        report.total.unknown += counts.unknown;
        report.total.serialsUsed += counts.serialsUsed;
    }
}

// Runs of consecutive numbers, found by the server: within a run, a number less its rank is the same.
void readSerials(Connection& connection, const Parameter& since, LineReport& report) {
    // For serials 5, 6, 7 and 10, the ranks are 1 to 4 and the differences are 4, 4, 4 and 6,
    // giving runs 5–7 and 10–10. "ORDER BY station, 2" orders each station's runs by their first
    // number.
    const Rows rows = connection.run(
        "SELECT station, min(serial), max(serial) FROM (SELECT station, serial, serial - row_number() OVER "
        "(PARTITION BY station ORDER BY serial) AS run FROM vondrel.boards WHERE serial IS NOT NULL AND " +
            kSince + ") AS numbered GROUP BY station, run ORDER BY station, 2",
        {since});
    std::vector<SerialRange> all;
    for (int row = 0; row < rows.count(); ++row) {
        const SerialRange range{rows.number(row, 1), rows.number(row, 2)};
        if (BoardCounts* station = stationNamed(report.stations, rows.text(row, 0))) {
            station->serials.push_back(range);
        }
        all.push_back(range);
    }
    // Runs of different stations may touch, so the line's list is joined again: A's 1–3 and B's
    // 4–6 give 1–6.
    report.total.serials = joinedRanges(std::move(all));
}

void readFailures(Connection& connection, const Parameter& since, LineReport& report) {
    // Ties in started_at are ordered by id. The cause is the detail's "message", or empty when
    // there is none.
    const Rows rows = connection.run(
        "SELECT station, host, board, serial, outcome, " + utcText("started_at") +
            ", coalesce(detail ->> 'message', '') FROM vondrel.boards WHERE (outcome IS NULL OR outcome <> "
            "'done') AND " +
            kSince + " ORDER BY started_at, id",
        {since});
    for (int row = 0; row < rows.count(); ++row) {
        BoardFailure failure{rows.text(row, 0),
                             rows.text(row, 1),
                             rows.text(row, 2),
                             optionalNumber(rows, row, 3),
                             rows.isNull(row, 4) ? "unknown" : rows.text(row, 4),
                             rows.text(row, 5),
                             rows.text(row, 6)};
        // A row with no outcome has no detail, so it is given a cause written here instead of an
        // empty one.
        if (rows.isNull(row, 4)) {
            failure.cause = "started at " + failure.startedAt + " on " + failure.host +
                            " and has no outcome: the board is under way, or its station ended (killed, or "
                            "its power went) before it recorded one, and whether it was written is unknown";
        }
        report.failures.push_back(std::move(failure));
    }
}

}  // namespace

LineReport readLineReport(Connection& connection, const std::optional<std::string>& since) {
    // This is called only to throw NotSetUp on a database without a line; its numbers are not
    // used.
    lineNumbers(connection);
    LineReport report;
    report.since = normalisedSince(connection, since);
    // The normalised UTC text, not the user's text, is $1 of all three queries, so they all count
    // from the same moment.
    const Parameter counted = report.since;
    readCounts(connection, counted, report);
    readSerials(connection, counted, report);
    readFailures(connection, counted, report);
    return report;
}

std::vector<SerialRange> joinedRanges(std::vector<SerialRange> ranges) {
    // After sorting by first number, a range joins the last run when it starts at most one past
    // that run's end. For example, {4,6}, {1,3}, {9,9} give {1,6} and {9,9}. The max keeps a run's
    // end when a later range lies inside it.
    std::ranges::sort(ranges, {}, &SerialRange::first);
    std::vector<SerialRange> joined;
    for (const SerialRange& range : ranges) {
        if (!joined.empty() && range.first - 1 <= joined.back().last) {
            joined.back().last = std::max(joined.back().last, range.last);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

}  // namespace line
