// SPDX-License-Identifier: MIT
#include "driverpackage/Der.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <stdexcept>
#include <string>

namespace der {
namespace {

constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kNull = 0x05;
constexpr std::uint8_t kObjectIdentifier = 0x06;
constexpr std::uint8_t kUtcTime = 0x17;
constexpr std::uint8_t kBmpString = 0x1E;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
// Class bits of an identifier octet; contextSpecific ORs them with the tag number, which sits in
// the low five bits.
constexpr std::uint8_t kContextSpecific = 0x80;
constexpr std::uint8_t kConstructed = 0x20;

// A length in its short form below 128, else in the long form: 0x80 + the count of the bytes that follow.
void appendLength(Bytes& out, std::size_t length) {
    // The short form is the length itself; in the long form 200 becomes 0x81 0xC8 and 300 becomes
    // 0x82 0x01 0x2C.
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    Bytes bytes;
    // Bytes are prepended from the low end, giving the fewest big-endian bytes with no leading
    // zero, as DER demands.
    for (std::size_t rest = length; rest != 0; rest >>= 8) {
        bytes.insert(bytes.begin(), static_cast<std::uint8_t>(rest & 0xFF));
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes concatenated(std::span<const Bytes> items) {
    Bytes contents;
    for (const Bytes& item : items) {
        contents.insert(contents.end(), item.begin(), item.end());
    }
    return contents;
}

// An arc of an object identifier in base 128, most significant group first, each but the last with its
// high bit set.
void appendArc(Bytes& out, std::uint64_t arc) {
    // Example: 113549 splits into 6, 119, 13 and is written 0x86 0xF7 0x0D; an arc of 0 is the
    // single byte 0x00.
    Bytes groups{static_cast<std::uint8_t>(arc & 0x7F)};
    for (arc >>= 7; arc != 0; arc >>= 7) {
        groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (arc & 0x7F)));
    }
    out.insert(out.end(), groups.begin(), groups.end());
}

}  // namespace

Bytes tagged(std::uint8_t tag, std::span<const std::uint8_t> contents) {
    Bytes out{tag};
    appendLength(out, contents.size());
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes sequence(std::initializer_list<Bytes> items) {
    return tagged(kSequence, concatenated(std::span(items.begin(), items.size())));
}

Bytes sequence(const std::vector<Bytes>& items) {
    return tagged(kSequence, concatenated(items));
}

Bytes setOf(std::vector<Bytes> items) {
    // A SET OF lists its members in the order of their encodings, compared byte by byte. Spelled out with
    // mismatch: GCC 12 at -O3 takes the memcmp inside the default comparison for an unbounded read.
    std::ranges::sort(items, [](const Bytes& a, const Bytes& b) {
        const auto [inA, inB] = std::ranges::mismatch(a, b);
        // a sorts before b when its first differing byte is smaller or when it is a proper prefix
        // of b; equal encodings compare false.
        return inB != b.end() && (inA == a.end() || *inA < *inB);
    });
    return tagged(kSet, concatenated(items));
}

Bytes contextSpecific(unsigned number, std::span<const std::uint8_t> contents, bool constructed) {
    // Numbers 0 to 30 fit the five-bit low tag form; 31 there would announce a multi-byte tag
    // number.
    if (number > 30) {
        throw std::invalid_argument("der: context-specific tags above 30 are not supported");
    }
    // [0] constructed gives 0xA0, [0] primitive gives 0x80, and [2] constructed gives 0xA2.
    return tagged(static_cast<std::uint8_t>(kContextSpecific | (constructed ? kConstructed : 0) | number),
                  contents);
}

Bytes integer(std::span<const std::uint8_t> bigEndian) {
    auto first = std::ranges::find_if(bigEndian, [](std::uint8_t byte) { return byte != 0; });
    Bytes magnitude(first, bigEndian.end());
    // Empty or all-zero input leaves no magnitude and encodes zero as 02 01 00; a first byte of
    // 0x80 gains a 00 so the value stays positive.
    if (magnitude.empty() || (magnitude.front() & 0x80) != 0) {
        magnitude.insert(magnitude.begin(), 0);
    }
    return tagged(kInteger, magnitude);
}

Bytes integer(std::uint64_t value) {
    Bytes bigEndian;
    // All eight bytes go out, zeros included; the span overload trims them, so 0x200 ends as 02 02
    // 02 00.
    for (int shift = 56; shift >= 0; shift -= 8) {
        bigEndian.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
    return integer(bigEndian);
}

Bytes integerOfOctets(std::span<const std::uint8_t> octets) {
    return tagged(kInteger, octets);
}

Bytes objectIdentifier(std::string_view dotted) {
    std::vector<std::uint64_t> arcs;
    // The bound includes size so that the arc after the last dot is parsed; find's npos is clamped
    // to size.
    for (std::size_t at = 0; at <= dotted.size();) {
        const std::size_t dot = std::min(dotted.find('.', at), dotted.size());
        std::uint64_t arc = 0;
        const auto [end, error] = std::from_chars(dotted.data() + at, dotted.data() + dot, arc);
        // Rejects empty arcs (leading, trailing or doubled dots, or empty text), non-digits and
        // arcs too large for 64 bits.
        if (error != std::errc() || end != dotted.data() + dot || dot == at) {
            throw std::invalid_argument("der: malformed object identifier '" + std::string(dotted) + "'");
        }
        arcs.push_back(arc);
        at = dot + 1;
    }
    // The first two arcs share one value, 40 times the first plus the second: 1.2 gives 42 (0x2A)
    // and 2.16 gives 96 (0x60).
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] > 39)) {
        throw std::invalid_argument("der: malformed object identifier '" + std::string(dotted) + "'");
    }
    Bytes contents;
    appendArc(contents, arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i) {
        appendArc(contents, arcs[i]);
    }
    return tagged(kObjectIdentifier, contents);
}

Bytes null() {
    return tagged(kNull, {});
}

Bytes octetString(std::span<const std::uint8_t> bytes) {
    return tagged(kOctetString, bytes);
}

// Each ASCII character becomes a zero byte followed by the character itself: "A" is 00 41.
Bytes bmpString(std::string_view ascii) {
    Bytes contents;
    for (char c : ascii) {
        contents.push_back(0);
        contents.push_back(static_cast<std::uint8_t>(c));
    }
    return tagged(kBmpString, contents);
}

Bytes utcTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
#ifdef _WIN32
    // Both fill the broken-down UTC time; tm_year counts from 1900, so 50 to 149 covers 1950 to
    // 2049.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    if (utc.tm_year < 50 || utc.tm_year >= 150) {
        throw std::invalid_argument("der: a UTCTime holds the years 1950 to 2049 only");
    }
    // Fourteen bytes: the thirteen characters plus strftime's NUL, which sizeof text - 1 keeps out
    // of the encoding.
    char text[sizeof "YYMMDDHHMMSSZ"];
    std::strftime(text, sizeof text, "%y%m%d%H%M%SZ", &utc);
    return tagged(kUtcTime, std::span(reinterpret_cast<const std::uint8_t*>(text), sizeof text - 1));
}

// Low byte first, the reverse of bmpString: "A" is 41 00, and termination adds 00 00.
Bytes utf16LittleEndian(std::string_view ascii, bool terminated) {
    Bytes out;
    for (char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    if (terminated) {
        out.insert(out.end(), {0, 0});
    }
    return out;
}

std::span<const std::uint8_t> contentsOf(std::span<const std::uint8_t> encoded) {
    if (encoded.size() < 2) {
        throw std::invalid_argument("der: too short for a value");
    }
    // Only a one-byte tag is read, so the header is at least two bytes.
    std::size_t length = encoded[1];
    std::size_t header = 2;
    if ((length & 0x80) != 0) {
        const std::size_t count = length & 0x7F;
        // A count of 0 is the indefinite form, which DER does not use; at most sizeof(size_t)
        // bytes keeps the shifted length from losing bits.
        if (count == 0 || count > sizeof(std::size_t) || encoded.size() < 2 + count) {
            throw std::invalid_argument("der: malformed length");
        }
        length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            length = (length << 8) | encoded[2 + i];
        }
        header += count;
    }
    // Trailing or missing bytes throw; 04 03 AA BB CC yields AA BB CC.
    if (encoded.size() - header != length) {
        throw std::invalid_argument("der: the length does not match the value");
    }
    return encoded.subspan(header);
}

}  // namespace der
