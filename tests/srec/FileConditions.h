// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

// Conditions that make a save fail or take another road, each set up for one test and undone after it.
namespace srec::test {

// Makes a file or folder read-only for this process: by its permissions for an ordinary user, by the
// immutable attribute for root (whom permissions do not stop). Undone at the end so that the folder can
// be removed. A read-only folder takes no new names, but the files in it stay writable.
class ReadOnlyEntry {
  public:
    explicit ReadOnlyEntry(const std::string& fileName) : fileName_(fileName) {
        if (::geteuid() != 0) {
            struct stat status {};
            madeReadOnly_ = ::stat(fileName.c_str(), &status) == 0 &&
                            ::chmod(fileName.c_str(), status.st_mode & 07555) == 0;
            restoreMode_ = madeReadOnly_ ? std::optional<mode_t>(status.st_mode & 07777) : std::nullopt;
            return;
        }
        immutable_ = setImmutable(true);
        madeReadOnly_ = immutable_;
    }
    ReadOnlyEntry(const ReadOnlyEntry&) = delete;
    ReadOnlyEntry& operator=(const ReadOnlyEntry&) = delete;
    ~ReadOnlyEntry() {
        if (immutable_) {
            setImmutable(false);
        }
        if (restoreMode_) {
            ::chmod(fileName_.c_str(), *restoreMode_);
        }
    }

    bool madeReadOnly() const { return madeReadOnly_; }

  private:
    bool setImmutable(bool on) const {
        const int file = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(file);
        return done;
    }

    std::string fileName_;
    bool immutable_ = false;
    bool madeReadOnly_ = false;
    std::optional<mode_t> restoreMode_;
};

// Limits the size of the files this process writes, as a full disk would, for one test.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace srec::test
