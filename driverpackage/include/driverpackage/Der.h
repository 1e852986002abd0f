// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// A small encoder of ASN.1's distinguished encoding rules (DER): what a signed catalog and its signature
// are made of. Each function returns one whole encoding (tag, length, contents).
namespace der {

using Bytes = std::vector<std::uint8_t>;

// One value of `tag` with these contents.
Bytes tagged(std::uint8_t tag, std::span<const std::uint8_t> contents);
// A SEQUENCE of the encodings in this order.
Bytes sequence(std::initializer_list<Bytes> items);
Bytes sequence(const std::vector<Bytes>& items);
// A SET OF: the encodings in ascending order of their bytes, as DER requires (a signature is made over
// this order, and a verifier encodes the set again in it).
Bytes setOf(std::vector<Bytes> items);
// A context-specific tag [number] around these contents: constructed for an EXPLICIT tag or an
// IMPLICIT one in place of a constructed type, primitive in place of a primitive type.
Bytes contextSpecific(unsigned number, std::span<const std::uint8_t> contents, bool constructed);

// A non-negative INTEGER of this big-endian magnitude (leading zeros dropped, a zero put in front where
// the first bit would make it negative).
Bytes integer(std::span<const std::uint8_t> bigEndian);
Bytes integer(std::uint64_t value);
// An INTEGER whose contents are these octets as they are (two's complement, big-endian), as a
// certificate's serial number is copied from the certificate.
Bytes integerOfOctets(std::span<const std::uint8_t> octets);
// An OBJECT IDENTIFIER from its dotted form ("1.2.840.113549.1.7.2"); throws std::invalid_argument for
// a malformed one.
Bytes objectIdentifier(std::string_view dotted);
Bytes null();
Bytes octetString(std::span<const std::uint8_t> bytes);
// A BMPString of an ASCII text (UTF-16, big-endian).
Bytes bmpString(std::string_view ascii);
// A UTCTime to the second ("YYMMDDHHMMSSZ"), for times from 1950 to 2049.
Bytes utcTime(std::chrono::system_clock::time_point time);

// An ASCII text as UTF-16 little-endian, as Windows keeps the strings of a catalog, with its terminating
// NUL when `terminated`.
Bytes utf16LittleEndian(std::string_view ascii, bool terminated);
// The contents of one encoding (without its tag and length); throws std::invalid_argument when `encoded`
// is not exactly one value.
std::span<const std::uint8_t> contentsOf(std::span<const std::uint8_t> encoded);

}  // namespace der
