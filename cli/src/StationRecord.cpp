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

std::string StationRecord::jsonLine(const BoardResult& result) const {
    nlohmann::ordered_json record = resultJson(result);
    record["time"] = utcTimestamp(time);
    record["serial"] = serial ? nlohmann::ordered_json(*serial) : nlohmann::ordered_json(nullptr);
    record["image"] = imageDigest ? nlohmann::ordered_json(*imageDigest) : nlohmann::ordered_json(nullptr);
    record["host"] = host;
    record["station_started"] = stationStarted;
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string utcTimestamp(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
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
    const std::u8string utf8 = std::filesystem::path(std::wstring(name, length)).u8string();
    return {utf8.begin(), utf8.end()};
}

#else

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

#endif

}  // namespace cli
