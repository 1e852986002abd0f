// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// An exclusive lock on a file, held while the object lives, against every other holder of a lock on
// the same file: other processes, and other objects of this process (flock on POSIX, LockFileEx on
// Windows; the system gives the lock up when the process ends, however it ends). The file is created
// empty when it does not exist, and stays. Throws srec::FileError when it cannot be opened or locked.
class FileLock {
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    std::intptr_t handle_;
};

}  // namespace cli
