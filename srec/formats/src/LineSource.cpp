// SPDX-License-Identifier: MIT
#include "LineSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "RecordFault.h"

namespace srec::detail {

namespace {

// How much is read at a time: a full 64 KB image's S-record file takes three reads.
constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

void LineSource::throwLineTooLong() const {
    throw RecordFault{"the line is longer than any record of the format (" +
                          std::to_string(limits_.lineCharacters) + " characters at most)",
                      "Check that this is the right file and that its name has the right extension."};
}

LineSource::LineSource(ReadChunk read, TextLimits limits)
    : read_(std::move(read)), limits_(limits), buffer_(kChunkBytes + limits.lineCharacters + 1, '\0') {}

std::optional<std::string_view> LineSource::next() {
    // The part of the unread rest already searched for a line feed, so a long line is searched once.
    std::size_t searched = 0;
    for (;;) {
        const char* const rest = buffer_.data() + begin_;
        const std::size_t restLength = end_ - begin_;
        const char* const lineFeed = std::find(rest + searched, rest + restLength, '\n');
        if (lineFeed != rest + restLength) {
            const auto length = static_cast<std::size_t>(lineFeed - rest);
            return take(length, length + 1);
        }
        if (atEnd_) {
            if (restLength == 0) {
                return std::nullopt;
            }
            return take(restLength, restLength);
        }
        if (restLength > limits_.lineCharacters) {
            lineNumber_ += 1;
            throwLineTooLong();
        }
        searched = restLength;
        readMore();
    }
}

std::string_view LineSource::take(std::size_t length, std::size_t consumed) {
    lineNumber_ += 1;
    if (length > limits_.lineCharacters) {
        throwLineTooLong();
    }
    const std::string_view line(buffer_.data() + begin_, length);
    begin_ += consumed;
    return line;
}

// Moves the unread rest to the front of the buffer and appends the next chunk behind it.
void LineSource::readMore() {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    const std::size_t got = read_(std::span(buffer_.data() + end_, buffer_.size() - end_));
    if (got == 0) {
        atEnd_ = true;
        return;
    }
    end_ += got;
    bytesRead_ += got;
    if (bytesRead_ > limits_.fileBytes) {
        lineNumber_ += 1;
        throw RecordFault{
            "the file is larger than any valid file of its format for the 64 KB address space (" +
                std::to_string(limits_.fileBytes) + " bytes at most)",
            "Check that this is the right file."};
    }
}

LineSource::ReadChunk chunksOf(std::string_view text) {
    return [text](std::span<char> buffer) mutable {
        const std::size_t count = std::min(buffer.size(), text.size());
        std::copy_n(text.begin(), count, buffer.begin());
        text.remove_prefix(count);
        return count;
    };
}

}  // namespace srec::detail
