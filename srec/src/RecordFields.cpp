// SPDX-License-Identifier: MIT
#include "RecordFields.h"

#include "HexPairs.h"
#include "HexText.h"
#include "RecordFault.h"
#include "srec/FlashImage.h"

namespace srec::detail {

namespace {

// Gives the byte as "0x" and two hexadecimal digits, so the checksum message shows the written and
// computed values at the same width.
std::string byteText(std::uint8_t value) {
    std::string text = "0x";
    appendHex(text, value, 2);
    return text;
}

}  // namespace

std::string addressText(std::uint32_t address) {
    std::string text = "0x";
    appendHex(text, address, 4);
    return text;
}

void decodeRecordBytes(std::string_view record, std::size_t prefixLength, std::vector<std::uint8_t>& bytes) {
    // decodeHexPairs counts from the start of the text after the prefix, so the prefix length is
    // added back to point into the whole record. For example, with a prefix of 2 and a bad index
    // of 3, the position is 5 and the message names character 6.
    if (const auto bad = decodeHexPairs(record.substr(prefixLength), bytes)) {
        const std::size_t position = prefixLength + *bad;
        // decodeHexPairs returns the text's length when only the final digit lacks a partner, and
        // that length plus the prefix is the record's size. Only this case has no offending
        // character to show.
        if (position == record.size()) {
            throw RecordFault{"the record has an odd number of hexadecimal digits",
                              "The record is cut short or damaged: make the file again from its source."};
        }
        // The position counts from 0, and the message counts from 1.
        throw RecordFault{"character " + std::to_string(position + 1) + " ('" +
                              std::string(1, record[position]) + "') is not a hexadecimal digit",
                          "The file is damaged or was edited by hand: make it again from its source."};
    }
}

// The check rejects a mismatch in either direction: a record shorter or longer than its byte count
// says.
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

// The sum is done in 64 bits, so an address near 0xFFFF plus a length cannot wrap around to a
// small value. With the 64 KB end at 0x10000, address 0xFFF0 with 16 bytes ends exactly there and
// passes, and 17 bytes fail.
void checkFitsAddressSpace(std::uint64_t address, std::size_t length) {
    if (address + length > kFlashImageSize) {
        // The address is narrowed to 32 bits only for the text of the message.
        throw RecordFault{"the " + std::to_string(length) + " data bytes at address " +
                              addressText(static_cast<std::uint32_t>(address)) +
                              " do not all lie below 0x10000, the end of the 64 KB address space",
                          "Build the program for addresses below 0x10000, or remove the data beyond it."};
    }
}

}  // namespace srec::detail
