// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace cli {

// The station's record (--log): a file that lines are only appended to, each on disk before append()
// returns, so that a power cut loses no line of a board that the station went on from. Lines may come
// from several boards' threads; each is written whole.
class StationLog {
  public:
    // Opens the file for appending, creating it (and then flushing its folder, so that the new name
    // survives a power cut too) when it does not exist. Throws srec::FileError.
    explicit StationLog(const std::string& path);
    ~StationLog();
    StationLog(const StationLog&) = delete;
    StationLog& operator=(const StationLog&) = delete;

    // Appends the line and a line end, and flushes the file to disk (fsync, FlushFileBuffers). Throws
    // srec::FileError when either fails.
    void append(const std::string& line);

  private:
    std::string path_;
    std::intptr_t handle_;
    std::mutex mutex_;
};

}  // namespace cli
