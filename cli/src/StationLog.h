// SPDX-License-Identifier: MIT
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "BoardRecords.h"
#include "RecordFile.h"

namespace cli {

// The station's record (--log): a file of JSON lines that are only appended to, each on disk before
// keep() returns, so that a power cut loses no line of a board that the station went on from. Lines may
// come from several boards' threads; each is written whole. One station keeps a record file at a time:
// it is locked while the station runs, so that what a station finds unfinished as it opens the file
// is really left over from a station that has ended.
class StationLog final : public BoardRecords {
  public:
    // Opens the file for appending, creating it when it does not exist, locks it, and reads what the
    // last station that kept records in it left unfinished. Throws srec::FileError when the file cannot
    // be opened or read, or another station keeps it.
    explicit StationLog(const std::string& path);

    std::vector<std::string> findings() const override { return findings_; }
    std::vector<nlohmann::ordered_json> unfinished() const override { return unfinished_; }
    // Appends the record and a line end, after a line end when the file does not end with one (a record
    // cut off by a crash), and flushes the file to disk. When that fails, the file is cut back to the
    // length it had, so that no part of the record stays to be glued to the next one.
    void keep(const nlohmann::ordered_json& record) override;

  private:
    // The started records of the last station that kept records here that have no result.
    void findUnfinished();
    // Whether the file ends with a line end (or is empty); false when it cannot be read.
    bool endsWithLine(std::uint64_t length) const;

    std::string path_;
    RecordFile file_;
    std::vector<std::string> findings_;
    std::vector<nlohmann::ordered_json> unfinished_;
    std::mutex mutex_;
};

}  // namespace cli
