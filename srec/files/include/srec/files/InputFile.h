// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace srec::files {

// A file open for reading through the system's own calls, so that nothing is read ahead of what its
// user asks for. The name is UTF-8 on every system. Closed when the object goes.
class InputFile {
  public:
    enum class Kind { RegularFile, Folder, Other };

    // Opens the file and learns what it is; isOpen() tells whether that worked, error() why not.
    explicit InputFile(const std::string& fileName);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return isOpen_; }
    // What the open or the last read that failed reported.
    std::error_code error() const { return error_; }
    Kind kind() const { return kind_; }
    // The size of a regular file; 0 for anything else.
    std::uint64_t size() const { return size_; }

    // Reads at most buffer.size() bytes into `buffer`: how many came, 0 at the end of the file, and
    // nothing when the read failed (error() says why).
    std::optional<std::size_t> read(std::span<char> buffer);

  private:
    // The system's handle: a file descriptor, or a Windows HANDLE.
    std::intptr_t handle_ = -1;
    bool isOpen_ = false;
    std::error_code error_;
    Kind kind_ = Kind::Other;
    std::uint64_t size_ = 0;
};

}  // namespace srec::files
