// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace cli {

// A file that is read and only ever appended to, through the system's own calls (POSIX, or Windows'
// wide-character calls): the station's record. Not safe for use by several threads at once.
class RecordFile {
  public:
    // Opens the file for reading and appending, making it when it is not there (and then flushing its
    // folder, so that the new name survives a power cut too). Throws srec::FileError("Cannot open file
    // " + path + ": " + reason).
    explicit RecordFile(const std::string& path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Locks the file for this object alone while it is open, against another process or object that
    // locks it: false when another has it. Throws srec::FileError when the system refuses.
    bool lock();

    // Whether the file is a regular file: only such a file has a length to read back and cut.
    bool regular() const { return regular_; }
    // The file's length in bytes (0 for a device).
    std::uint64_t length(std::error_code& error) const;
    // Reads up to buffer.size() bytes from `offset`; how many it read (fewer only at the end).
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer, std::error_code& error) const;
    // Writes the text at the end of the file, all of it, and flushes the file to the disk (fsync,
    // FlushFileBuffers). The system's error when a step failed; the file may then hold part of the text.
    std::error_code append(std::string_view text);
    // Cuts the file back to `length` bytes, flushed to the disk.
    std::error_code cutBack(std::uint64_t length);

  private:
    std::string path_;
    std::intptr_t handle_;
    bool regular_ = false;
};

}  // namespace cli
