// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace srec::records {

// The characters of a text in memory, one at a time: the source that a record is read from when the
// whole text, or the line that holds the record, is at hand.
class TextCharacters {
  public:
    explicit TextCharacters(std::string_view text) : text_(text) {}

    // The next character, or nothing at the end of the text.
    std::optional<char> next() {
        if (position_ == text_.size()) {
            return std::nullopt;
        }
        return text_[position_++];
    }

    // The next character without taking it, or nothing at the end of the text.
    std::optional<char> peek() const {
        if (position_ == text_.size()) {
            return std::nullopt;
        }
        return text_[position_];
    }

    std::string_view text() const { return text_; }
    // How many characters have been taken.
    std::size_t position() const { return position_; }

  private:
    std::string_view text_;
    std::size_t position_ = 0;
};

}  // namespace srec::records
