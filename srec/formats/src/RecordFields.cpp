// SPDX-License-Identifier: MIT
#include "RecordFields.h"

#include "RecordFault.h"
#include "srec/FlashImage.h"
#include "srec/records/HexDigits.h"

namespace srec::detail {

namespace {

// Always two digits: 10 gives "0x0A".
std::string byteText(std::uint8_t value) {
    std::string text = "0x";
    records::appendHex(text, value, 2);
    return text;
}

}  // namespace

// Example: 0x1F gives "0x001F", and 0x12345 keeps all five digits, "0x12345".
std::string addressText(std::uint32_t address) {
    std::string text = "0x";
    records::appendHex(text, address, 4);
    return text;
}

void readRecordBytes(records::FieldReader<records::TextCharacters>& fields,
                     const records::TextCharacters& line, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Reads byte fields until one gives nothing. The fault then says whether the line simply ran
    // out or held a bad character.
    while (const std::optional<std::uint8_t> byte = fields.byte()) {
        bytes.push_back(*byte);
    }
    const records::FieldFault& fault = fields.fault();
    // The characters of the failing field that were already consumed are subtracted from the line
    // position, giving the index of that field's first character.
    const std::size_t fieldStart = line.position() - fault.charactersRead;
    if (fault.kind == records::FieldFault::Kind::TextEnds) {
        // No character was left for a new field, so every digit pair was whole and the record's
        // bytes are complete.
        if (fault.charactersRead == 0) {
            return;
        }
        // One character is left over: an odd number of digits, unless it is no digit at all.
        if (records::hexDigitValue(line.text()[fieldStart])) {
            throw RecordFault{"the record has an odd number of hexadecimal digits",
                              "The record is cut short or damaged: make the file again from its source."};
        }
    }
    // The index counts from 0 and the message counts from 1. Example: a field starting at index 8
    // whose second character is bad gives position 9, reported as "character 10".
    const std::size_t position = fieldStart + fault.offendingCharacter;
    throw RecordFault{"character " + std::to_string(position + 1) + " ('" +
                          std::string(1, line.text()[position]) + "') is not a hexadecimal digit",
                      "The file is damaged or was edited by hand: make it again from its source."};
}

// counted is the value of the byte count field; present is the number of bytes read after it.
void checkByteCount(std::size_t counted, std::size_t present) {
    if (counted != present) {
        throw RecordFault{"the byte count says " + std::to_string(counted) +
                              " bytes follow, the record has " + std::to_string(present),
                          "The record is cut short or damaged: make the file again from its source."};
    }
}

void checkChecksum(std::uint8_t written, std::uint8_t computed) {
    if (written != computed) {
        throw RecordFault{
            "the checksum is " + byteText(written) + " but the record's bytes give " + byteText(computed),
            "The file is damaged or was edited by hand: make it again from its source."};
    }
}

// The sum is taken in 64 bits so a 32-bit S3 address plus its length cannot wrap. Example: address
// 0xFFFF with 2 bytes ends at 0x10001 and is rejected.
void checkFitsAddressSpace(std::uint64_t address, std::size_t length) {
    if (address + length > kFlashImageSize) {
        throw RecordFault{"the " + std::to_string(length) + " data bytes at address " +
                              addressText(static_cast<std::uint32_t>(address)) +
                              " do not all lie below 0x10000, the end of the 64 KB address space",
                          "Build the program for addresses below 0x10000, or remove the data beyond it."};
    }
}

}  // namespace srec::detail
