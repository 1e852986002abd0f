// SPDX-License-Identifier: MIT
#include "line/BoardRows.h"

#include <limits>

namespace line {
namespace {

using Json = nlohmann::ordered_json;

// The text of U+FFFD in UTF-8.
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The value with every text valid UTF-8 and free of NUL, which PostgreSQL's texts cannot hold.
Json cleaned(const Json& value) {
    // Dumping with the replace handler turns each byte that is not valid UTF-8 into U+FFFD and
    // leaves valid non-ASCII text as it is, so parsing the dump back gives a copy whose texts are
    // all valid UTF-8. Only NUL is left to replace.
    Json clean = Json::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    // The lambda takes itself as `self` because a lambda cannot name itself. It walks into every
    // element of objects and arrays and rewrites texts in place.
    const auto withoutNul = [](auto& self, Json& json) -> void {
        if (json.is_string()) {
            std::string text = json.get<std::string>();
            // After a replacement, `at` points at U+FFFD, which holds no NUL, so the search goes
            // on past it. For example, "a\0b" becomes "a", U+FFFD, "b".
            for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) {
                text.replace(at, 1, kReplacement);
            }
            json = text;
        } else if (json.is_structured()) {
            for (Json& element : json) {
                self(self, element);
            }
        }
    };
    withoutNul(withoutNul, clean);
    return clean;
}

// A field that is there but is not a text (a number in "host", say) counts as missing.
std::optional<std::string> textOf(const Json& record, const char* field) {
    const auto found = record.find(field);
    if (found == record.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// A number that a bigint holds; nothing for null. False when the field is neither.
bool bigintOf(const Json& record, const char* field, std::optional<std::int64_t>& number) {
    // `number` is reset first, so it holds nothing after a null or refused field. Only unsigned
    // JSON integers pass. A negative number, a fraction, a text, or 9223372036854775808 (one past
    // int64's maximum) gives false.
    const auto found = record.find(field);
    number.reset();
    if (found == record.end() || found->is_null()) {
        return true;
    }
    if (!found->is_number_unsigned() ||
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return false;
    }
    number = static_cast<std::int64_t>(found->get<std::uint64_t>());
    return true;
}

// The row needs a non-empty station, the other texts, and a sequence that is present and not null.
// The serial may be missing or null, and the image is taken only when it is a text. The record's
// "time" becomes startedAt. The firmware is cleaned here because it comes from the caller, not
// from the record.
std::optional<StartedRow> rowOf(const Json& record, const std::string& firmware) {
    const std::optional<std::string> station = textOf(record, "station");
    const std::optional<std::string> host = textOf(record, "host");
    const std::optional<std::string> stationStarted = textOf(record, "station_started");
    const std::optional<std::string> board = textOf(record, "board");
    const std::optional<std::string> time = textOf(record, "time");
    std::optional<std::int64_t> sequence;
    std::optional<std::int64_t> serial;
    if (!station || station->empty() || !host || !stationStarted || !board || !time ||
        !bigintOf(record, "sequence", sequence) || !sequence || !bigintOf(record, "serial", serial)) {
        return std::nullopt;
    }
    return StartedRow{{*station, *host, *stationStarted, *sequence},
                      *board,
                      serial,
                      cleaned(Json(firmware)).get<std::string>(),
                      textOf(record, "image"),
                      *time};
}

// The order of the four key parts is the order of $1 to $4 in every statement below.
std::vector<Parameter> keyParameters(const BoardKey& key) {
    return {key.station, key.host, key.stationStarted, numberParameter(key.sequence)};
}

// A missing serial becomes a NULL parameter, not a text.
Parameter optionalNumber(const std::optional<std::int64_t>& number) {
    return number ? numberParameter(*number) : Parameter();
}

}  // namespace

// The record is cleaned before it is read, so no text that reaches the database holds invalid
// UTF-8 or NUL.
std::optional<StartedRow> startedRowOf(const Json& record, const std::string& firmware) {
    return rowOf(cleaned(record), firmware);
}

std::optional<OutcomeRow> outcomeRowOf(const Json& record) {
    const Json clean = cleaned(record);
    // A result record names its own firmware in "file"; without one, the firmware is an empty
    // text.
    std::optional<StartedRow> started = rowOf(clean, textOf(clean, "file").value_or(""));
    const std::optional<std::string> outcome = textOf(clean, "outcome");
    const auto exitCode = clean.find("exit_code");
    // exit_code must be an integer, signed or unsigned; a fraction or a text gives no row.
    if (!started || !outcome || exitCode == clean.end() || !exitCode->is_number_integer()) {
        return std::nullopt;
    }
    // The copy is taken before `*started` is moved from. started_at and ended_at both come from
    // the result record's own "time".
    const std::string endedAt = started->startedAt;
    return OutcomeRow{std::move(*started), endedAt, *outcome, exitCode->get<int>(), clean.dump()};
}

// Parameters $1 to $9 follow keyParameters and then the insert's list. The ON CONFLICT of
// recordOutcome needs a unique index on the four key columns, so the server refuses a second
// insert of the same key.
void BoardTable::insertStarted(const StartedRow& row) {
    std::vector<Parameter> parameters = keyParameters(row.key);
    parameters.insert(parameters.end(),
                      {row.board, optionalNumber(row.serial), row.firmware, row.imageSha256, row.startedAt});
    connection_.run(
        "INSERT INTO vondrel.boards (station, host, station_started, sequence, board, serial, firmware, "
        "image_sha256, started_at) VALUES ($1, $2, $3::timestamptz, $4::bigint, $5, $6::bigint, $7, $8, "
        "$9::timestamptz)",
        parameters);
}

// The outcome IS NULL condition keeps a row that has its outcome. A key with no row deletes
// nothing and raises no error.
void BoardTable::forgetStarted(const BoardKey& key) {
    connection_.run(
        "DELETE FROM vondrel.boards WHERE station = $1 AND host = $2 AND station_started = $3::timestamptz "
        "AND sequence = $4::bigint AND outcome IS NULL",
        keyParameters(key));
}

// Runs as one statement. A new key is inserted whole. A started row without an outcome gets its
// serial and outcome columns, while its board, firmware, image and started_at stay as inserted.
// Either way RETURNING gives one id and the result is true. A row that has an outcome fails the
// WHERE, so zero rows come back and the result is false.
bool BoardTable::recordOutcome(const OutcomeRow& row) {
    const StartedRow& started = row.started;
    std::vector<Parameter> parameters = keyParameters(started.key);
    parameters.insert(parameters.end(), {started.board, optionalNumber(started.serial), started.firmware,
                                         started.imageSha256, started.startedAt, row.endedAt, row.outcome,
                                         std::to_string(row.exitCode), row.detail});
    // A row that has its outcome is left alone: the WHERE of the update makes the statement return no row.
    return connection_
               .run(
                   "INSERT INTO vondrel.boards AS b (station, host, station_started, sequence, board, "
                   "serial, "
                   "firmware, image_sha256, started_at, ended_at, outcome, exit_code, detail) VALUES ($1, "
                   "$2, "
                   "$3::timestamptz, $4::bigint, $5, $6::bigint, $7, $8, $9::timestamptz, $10::timestamptz, "
                   "$11, $12::integer, $13::jsonb) ON CONFLICT (station, host, station_started, sequence) DO "
                   "UPDATE SET serial = EXCLUDED.serial, ended_at = EXCLUDED.ended_at, outcome = "
                   "EXCLUDED.outcome, exit_code = EXCLUDED.exit_code, detail = EXCLUDED.detail WHERE "
                   "b.outcome IS NULL RETURNING b.id",
                   parameters)
               .count() == 1;
}

}  // namespace line
