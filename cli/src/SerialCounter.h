// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "FileLock.h"
#include "SerialNumber.h"
#include "SerialNumberSource.h"

namespace cli {

// The file that holds the next serial number as decimal text (--serial-file). Taking a number reads it
// and replaces the file with the number after it while an exclusive lock is held, and the new file is on
// disk (written beside it, flushed, renamed over it, the folder flushed) before the number is handed
// out. So two stations on one machine never take the same number, and after a crash or a power cut
// the file holds the number that was taken last plus one, or an earlier number that no board has got
// yet: numbers may be skipped, never repeated.
//
// Every name of the file means one lock: the lock is the file FILE.lock beside the file's real name
// (its symbolic links and relative folders resolved), a file of its own because the counter's file is
// replaced at each take and a lock on the replaced file would not stop a process that opens the new
// one. A file with several names (hard links) is refused: a new file would take only one of them.
class SerialCounter final : public SerialNumberSource {
  public:
    // Said once when a take begins to wait for the lock that another station holds.
    using WaitingNotice = std::function<void(const std::string& text)>;

    // Finds the file's real name. Throws SerialCounterError when the file is not there or has several
    // names.
    SerialCounter(const std::string& path, WaitingNotice onWaiting = {});

    bool checkNext(const SerialNumber& layout, std::stop_token stop) override;
    std::optional<std::uint64_t> take(const SerialNumber& layout, std::stop_token stop) override;

    // The lock that every station on this file takes.
    const std::string& lockPath() const { return lockPath_; }

  private:
    // Takes the lock, saying once that it waits; nothing when a stop request ended the wait. With
    // takes_ held.
    std::optional<FileLock> lock(std::stop_token stop);
    // With the lock held.
    std::uint64_t readNumber() const;
    void checkOneName(std::uint64_t names) const;
    void checkFits(std::uint64_t number, const SerialNumber& layout) const;

    std::string path_;  // as the user gave it
    std::string lockPath_;
    WaitingNotice onWaiting_;
    // One take of this object at a time, so that the file's lock is waited for only while another
    // station (or another object) holds it: this station's boards queue here, each for a moment.
    std::mutex takes_;
    bool waitSaid_ = false;  // the wait under way has been said
};

}  // namespace cli
