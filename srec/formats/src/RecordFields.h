// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "srec/records/FieldReader.h"
#include "srec/records/TextCharacters.h"

namespace srec::detail {

// What both record formats share: hexadecimal byte fields, a record length set by its byte count,
// and data that must lie in the 64 KB address space.

// "0x" and the value in upper-case hexadecimal, at least four digits.
std::string addressText(std::uint32_t address);

// Reads the byte fields of the rest of a record line, through `fields` from `line`, into `bytes`.
// Throws RecordFault naming the character (counted from 1 in the line) that is not a hexadecimal digit,
// or the odd number of digits.
void readRecordBytes(records::FieldReader<records::TextCharacters>& fields,
                     const records::TextCharacters& line, std::vector<std::uint8_t>& bytes);

// Throws RecordFault unless the record holds exactly `counted` bytes after its byte count field.
void checkByteCount(std::size_t counted, std::size_t present);

// Throws RecordFault when the checksum in the record is not the one its bytes give.
void checkChecksum(std::uint8_t written, std::uint8_t computed);

// Throws RecordFault when `length` bytes from `address` do not all lie below 0x10000.
void checkFitsAddressSpace(std::uint64_t address, std::size_t length);

}  // namespace srec::detail
