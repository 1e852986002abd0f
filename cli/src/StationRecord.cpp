// SPDX-License-Identifier: MIT
#include "StationRecord.h"

#include <cstdio>
#include <ctime>

#include "ResultJson.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <unistd.h>

#include <climits>
#endif

namespace cli {

namespace {

using Json = nlohmann::ordered_json;

// Turns an absent value into JSON null, so the key is still written: a board without a serial
// number gets "serial": null.
template <typename T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The fields that both records of a board end with.
void addStation(Json& record, std::chrono::system_clock::time_point time,
                const std::optional<std::uint64_t>& serial, const Json& image, const Json& host,
                const Json& station, const Json& stationStarted, const Json& sequence) {
    // The record is ordered, so these fields follow the event's own fields in the order set here;
    // a key already present is overwritten in place.
    record["time"] = utcTimestamp(time);
    record["serial"] = orNull(serial);
    record["image"] = image;
    record["host"] = host;
    // Only a station on a line has its name in its records: `line sync` takes no other station's.
    if (station.is_string() && !station.get<std::string>().empty()) {
        record["station"] = station;
    }
    record["station_started"] = stationStarted;
    record["sequence"] = sequence;
}

}  // namespace

// Kept before the board's flash is touched; the record file reads its board, host, station_started
// and sequence to match it against a later result.
Json StationRecord::started() const {
    Json record{{"event", "started"}, {"board", board}};
    addStation(record, time, serial, orNull(imageDigest), host, station, stationStarted, sequence);
    return record;
}

// The result's own fields come from resultJson; the station fields repeat those of the started
// record, so both carry the same host, station_started and sequence.
Json StationRecord::result(const BoardResult& result) const {
    Json record = resultJson(result);
    addStation(record, time, serial, orNull(imageDigest), host, station, stationStarted, sequence);
    return record;
}

// Builds a result for a started record that has none. It takes that record's host, station,
// station_started and sequence so that it closes that start, but its time is now.
Json unknownOutcome(const Json& started, std::chrono::system_clock::time_point now) {
    BoardResult unknown;
    unknown.board = started.value("board", "");
    unknown.command = Command::Write;
    unknown.exitCode = ExitCode::OperationFailed;
    unknown.outcome = "unknown";
    // A serial that is missing, null or not an unsigned number counts as none, and the message
    // then leaves the number out.
    const std::optional<std::uint64_t> serial =
        started.contains("serial") && started["serial"].is_number_unsigned()
            ? std::optional(started["serial"].get<std::uint64_t>())
            : std::nullopt;
    // With serial 42, the message says whether the board holds serial number 42 is unknown, and
    // that writing it again gives it a new number.
    unknown.message = "the station that started at " + started.value("station_started", "") + " on " +
                      started.value("host", "") +
                      " ended (killed, or its power went) before it recorded this board's result: whether it "
                      "was written" +
                      (serial ? " and holds serial number " + std::to_string(*serial) : std::string()) +
                      " is unknown. Check the board, or write it again" +
                      (serial ? "; it gets a new number" : std::string()) + ".";
    Json record = resultJson(unknown);
    // Missing fields fall back to null or an empty string; an empty or absent station adds no
    // station field.
    addStation(record, now, serial, started.value("image", Json(nullptr)), started.value("host", Json("")),
               started.value("station", Json("")), started.value("station_started", Json("")),
               started.value("sequence", Json(nullptr)));
    return record;
}

std::string recordLine(const Json& record) {
    // Indent -1 gives a compact dump with no line breaks, so each record is one line. Invalid
    // UTF-8 is replaced instead of throwing.
    return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // The fraction comes from the epoch count modulo 1000: 250 ms past a second becomes ".250Z"
    // after the seconds.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds));
    return text;
}

#ifdef _WIN32

std::string hostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length)) {
        return {};
    }
    // The UTF-16 name is converted to UTF-8 through std::filesystem::path; an unreadable name
    // gives an empty host.
    const std::u8string utf8 = std::filesystem::path(std::wstring(name, length)).u8string();
    return {utf8.begin(), utf8.end()};
}

#else

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back and the buffer starts zeroed, so the name stays terminated even if
    // gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

#endif

}  // namespace cli
