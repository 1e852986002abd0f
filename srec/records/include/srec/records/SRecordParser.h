// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "srec/records/FieldReader.h"

namespace srec::records {

// Reads one S-record from a source of characters, field by field in the order of the text:
//   the type: S (either case) and a digit 0 to 9;
//   the byte count: how many bytes follow it;
//   the address: two, three or four bytes as the type says, the high byte first;
//   the data;
//   the checksum: the one's complement of the low byte of the sum of the count, address and data bytes;
// each byte as two hexadecimal digits (byte(), or passOverField() for one that is not looked at). The
// reader asks for one field after the other and may stop after any, so it applies its own rules where
// it needs them: which types it takes, how many data bytes a record may carry, whether the checksum must
// match, and what each fault is called are the reader's, not the parser's.
template <CharacterSource Source>
class SRecordParser : public FieldReader<Source> {
  public:
    explicit SRecordParser(Source& source) : FieldReader<Source>(source) {}

    // The record's type digit: nothing, with fault() saying why, when the text ends within the first two
    // characters (TextEnds) or they are not S and a digit (NotRecordType).
    std::optional<unsigned> type() {
        const std::optional<char> letter = this->source_.next();
        const std::optional<char> digit = letter ? this->source_.next() : std::nullopt;
        if (!digit) {
            this->fault_ = {FieldFault::Kind::TextEnds, letter ? 1u : 0u, 0};
            return std::nullopt;
        }
        if ((*letter != 'S' && *letter != 's') || *digit < '0' || *digit > '9') {
            this->fault_ = {FieldFault::Kind::NotRecordType, 2, 0};
            return std::nullopt;
        }
        return static_cast<unsigned>(*digit - '0');
    }
};

// S4 is no record type: it is reserved.
inline constexpr unsigned kReservedRecordType = 4;

// How the bytes that a record's byte count counts divide: the address, the data, and the checksum byte.
struct SRecordLayout {
    std::size_t addressBytes;
    std::size_t dataBytes;
};

// The layout of a record of `type` (0 to 9) whose byte count is `count`: nothing for the reserved type,
// or when the count leaves no room for the type's address and the checksum.
constexpr std::optional<SRecordLayout> layoutOf(unsigned type, std::uint8_t count) {
    // S0, S1, S5 and S9 have 16-bit addresses; S2, S6 and S8 24-bit ones; S3 and S7 32-bit ones.
    constexpr std::array<std::size_t, 10> kAddressBytes{2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    if (type >= kAddressBytes.size() || type == kReservedRecordType) {
        return std::nullopt;
    }
    const std::size_t addressBytes = kAddressBytes[type];
    if (count < addressBytes + 1) {
        return std::nullopt;
    }
    return SRecordLayout{addressBytes, count - addressBytes - 1};
}

// The checksum of a record whose byte count, address and data are `bytes`.
constexpr std::uint8_t checksumOf(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (const std::uint8_t byte : bytes) {
        sum += byte;
    }
    return static_cast<std::uint8_t>(~sum & 0xFFu);
}

}  // namespace srec::records
