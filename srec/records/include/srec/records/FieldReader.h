// SPDX-License-Identifier: MIT
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "srec/records/HexDigits.h"

namespace srec::records {

// Where the characters of records come from: next() gives the next one, or nothing at the end of the
// text.
template <typename Source>
concept CharacterSource = requires(Source& source) {
    { source.next() } -> std::same_as<std::optional<char>>;
};

// Why a field of a record gave no value.
struct FieldFault {
    enum class Kind {
        TextEnds,       // the text ends before the field's last character
        NotHexDigit,    // a character of a byte field is not a hexadecimal digit
        NotRecordType,  // an S-record's first two characters are not S and a digit
    };

    Kind kind = Kind::TextEnds;
    // How many of the field's characters were read (0 to 2).
    std::size_t charactersRead = 0;
    // For NotHexDigit: which of them (0 or 1) is not a digit, the first when neither is.
    std::size_t offendingCharacter = 0;
};

// Reads the fields that records are made of, one after another: each byte is two hexadecimal digits of
// either case. A field is judged only once both of its characters are read, so a text that ends inside
// a field is TextEnds whatever its first character is.
template <CharacterSource Source>
class FieldReader {
  public:
    explicit FieldReader(Source& source) : source_(source) {}

    // The next byte field's value; nothing, with fault() saying why, when the text ends before its
    // second character or a character is not a hexadecimal digit.
    std::optional<std::uint8_t> byte() {
        const std::optional<char> high = source_.next();
        const std::optional<char> low = high ? source_.next() : std::nullopt;
        if (!low) {
            fault_ = {FieldFault::Kind::TextEnds, high ? 1u : 0u, 0};
            return std::nullopt;
        }
        const std::optional<std::uint8_t> value = hexPairValue(*high, *low);
        if (!value) {
            fault_ = {FieldFault::Kind::NotHexDigit, 2, hexDigitValue(*high) ? 1u : 0u};
        }
        return value;
    }

    // Passes over the next field's two characters, or what is left of them at the end of the text,
    // without looking at them.
    void passOverField() {
        if (source_.next()) {
            source_.next();
        }
    }

    // Why the last field that gave nothing did so.
    const FieldFault& fault() const { return fault_; }

  protected:
    Source& source_;
    FieldFault fault_;
};

}  // namespace srec::records
