// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace srec::detail {

// What both record formats share: hexadecimal byte fields, a record length set by its byte count,
// and data that must lie in the 64 KB address space.

// "0x" and the value in upper-case hexadecimal, at least four digits.
std::string addressText(std::uint32_t address);

// Decodes the hexadecimal digits of a record after its `prefixLength` leading characters into
// `bytes`. Throws RecordFault naming the character (counted from 1 in the line) that is not a digit.
void decodeRecordBytes(std::string_view record, std::size_t prefixLength, std::vector<std::uint8_t>& bytes);

// Throws RecordFault unless the record holds exactly `counted` bytes after its byte count field.
void checkByteCount(std::size_t counted, std::size_t present);

// Throws RecordFault when the checksum in the record is not the one its bytes give.
void checkChecksum(std::uint8_t written, std::uint8_t computed);

// Throws RecordFault when `length` bytes from `address` do not all lie below 0x10000.
void checkFitsAddressSpace(std::uint64_t address, std::size_t length);

}  // namespace srec::detail
