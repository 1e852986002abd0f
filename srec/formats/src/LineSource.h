// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace srec::detail {

// The bounds of a record format's text: no valid file for the 64 KB address space is longer, and no
// valid record line either.
struct TextLimits {
    std::size_t fileBytes;
    std::size_t lineCharacters;
};

// Splits a text into lines as it is read, a chunk at a time, so that reading stops where the caller
// stops asking (at an end record) and never holds more than one chunk and one line.
class LineSource {
  public:
    // Fills the buffer with the next bytes of the text; 0 at its end.
    using ReadChunk = std::function<std::size_t(std::span<char>)>;

    LineSource(ReadChunk read, TextLimits limits);

    // The next line without its line feed, or nothing at the end of the text. Throws RecordFault for a
    // line longer than the limit or a text that grows beyond the file limit.
    std::optional<std::string_view> next();

    // The number of the line last returned, counting from 1; after a fault, the line being read.
    std::size_t lineNumber() const { return lineNumber_; }

  private:
    void readMore();
    [[noreturn]] void throwLineTooLong() const;
    std::string_view take(std::size_t length, std::size_t consumed);

    ReadChunk read_;
    TextLimits limits_;
    std::string buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t bytesRead_ = 0;
    std::size_t lineNumber_ = 0;
    bool atEnd_ = false;
};

// Reads the chunks of a text already in memory.
LineSource::ReadChunk chunksOf(std::string_view text);

}  // namespace srec::detail
