// SPDX-License-Identifier: MIT
#include "StationLog.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "StationRecord.h"
#include "srec/FileError.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// How much of the file is read at a time, from its end.
constexpr std::size_t kPiece = 64 * 1024;

[[noreturn]] void cannotRead(const std::string& path, const std::error_code& error) {
    throw srec::FileError("Cannot read file " + path + ": " + error.message());
}

[[noreturn]] void cannotWrite(const std::string& path, const std::error_code& error) {
    throw srec::FileError("Cannot write file " + path + ": " + error.message() +
                          "; the station stops, as it flashes no board without its record");
}

// The lines of a file from the last to the first, read from the end in pieces.
class LinesFromTheEnd {
  public:
    LinesFromTheEnd(const RecordFile& file, const std::string& path, std::uint64_t end)
        : file_(file), path_(path), start_(end) {}

    // The line before those given so far, without its line end; nothing once the first was given.
    std::optional<std::string> previous() {
        for (;;) {
            if (const std::size_t lineEnd = pending_.rfind('\n'); lineEnd != std::string::npos) {
                std::string line = pending_.substr(lineEnd + 1);
                pending_.resize(lineEnd);
                return line;
            }
            if (start_ == 0) {
                return std::exchange(atStart_, false) ? std::optional(std::exchange(pending_, {}))
                                                      : std::nullopt;
            }
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, start_));
            start_ -= size;
            std::string piece(size, '\0');
            std::error_code error;
            if (file_.readAt(start_, piece, error) != size) {
                cannotRead(path_, error ? error : std::make_error_code(std::errc::io_error));
            }
            pending_.insert(0, piece);
        }
    }

  private:
    const RecordFile& file_;
    const std::string& path_;
    std::uint64_t start_;  // where the bytes not yet read end
    std::string pending_;  // read, and not yet given
    bool atStart_ = true;  // the first line is still to be given
};

// Which station kept a record, and which of its boards the record is of.
struct RecordMark {
    std::pair<std::string, std::string> station;  // host, station_started
    std::optional<std::uint64_t> sequence;        // records of stations that count their boards
};

const std::string* textIn(const Json& record, const char* key) {
    const auto field = record.find(key);
    return field != record.end() && field->is_string() ? &field->get_ref<const std::string&>() : nullptr;
}

// Nothing for a line that is no station's record: cut off by a crash, or not written by a station.
std::optional<RecordMark> markOf(const Json& record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const std::string* host = textIn(record, "host");
    const std::string* started = textIn(record, "station_started");
    if (host == nullptr || started == nullptr) {
        return std::nullopt;
    }
    RecordMark mark{{*host, *started}, std::nullopt};
    const auto sequence = record.find("sequence");
    if (sequence != record.end() && sequence->is_number_unsigned() && textIn(record, "board") != nullptr) {
        mark.sequence = sequence->get<std::uint64_t>();
    }
    return mark;
}

}  // namespace

StationLog::StationLog(const std::string& path) : path_(path), file_(path) {
    if (!file_.lock()) {
        throw srec::FileError("Cannot open file " + path_ +
                              ": another station keeps its record in it; give each station a record file of "
                              "its own");
    }
    findUnfinished();
}

bool StationLog::endsWithLine(std::uint64_t length) const {
    if (length == 0 || !file_.regular()) {
        return true;
    }
    char last = 0;
    std::error_code error;
    return file_.readAt(length - 1, std::span(&last, 1), error) == 1 && last == '\n';
}

void StationLog::findUnfinished() {
    std::error_code error;
    const std::uint64_t length = file_.length(error);
    if (error) {
        cannotRead(path_, error);
    }
    const bool whole = endsWithLine(length);
    if (!whole) {
        findings_.push_back("the record " + path_ +
                            " ends in a record cut off by a station that stopped while writing it; the next "
                            "record starts on a line of its own");
    }
    // Records of one station follow each other, as one station at a time keeps the file: the last
    // station's are those after the last record of another. Read from the end, a board's result comes
    // before its start.
    std::optional<std::pair<std::string, std::string>> lastStation;
    std::set<std::uint64_t> finished;
    std::vector<Json> started;
    LinesFromTheEnd lines(file_, path_, whole && length > 0 ? length - 1 : length);
    while (const std::optional<std::string> line = lines.previous()) {
        const Json record = Json::parse(*line, nullptr, false);
        const std::optional<RecordMark> mark = markOf(record);
        if (!mark) {
            continue;
        }
        if (lastStation && mark->station != *lastStation) {
            break;
        }
        lastStation = mark->station;
        const std::string* event = textIn(record, "event");
        if (!mark->sequence || event == nullptr) {
            continue;
        }
        if (*event == "result") {
            finished.insert(*mark->sequence);
        } else if (*event == "started" && !finished.contains(*mark->sequence)) {
            started.push_back(record);
        }
    }
    unfinished_.assign(started.rbegin(), started.rend());
}

void StationLog::keep(const Json& record) {
    const std::lock_guard lock(mutex_);
    std::error_code error;
    const std::uint64_t length = file_.length(error);
    if (error) {
        cannotWrite(path_, error);
    }
    // A record cut off by a crash, or by an append whose cutting back failed, ends without a line end.
    std::string text = endsWithLine(length) ? "" : "\n";
    text += recordLine(record);
    text += '\n';
    if (const std::error_code failed = file_.append(text)) {
        if (file_.regular()) {
            // Should this fail too, the next record still starts on a line of its own.
            file_.cutBack(length);
        }
        cannotWrite(path_, failed);
    }
}

}  // namespace cli
