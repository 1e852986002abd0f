// SPDX-License-Identifier: MIT
#include "srec/S19Writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "srec/files/SaveWholeFile.h"
#include "srec/records/HexDigits.h"
#include "srec/records/SRecordParser.h"

namespace srec {

namespace {

constexpr std::size_t kRecordDataBytes = 32;
// The bytes of an S1 record before its data: the byte count and the two address bytes.
constexpr std::size_t kBytesBeforeData = 3;
// "S1", then the byte count, two address bytes and the checksum as two digits each, then CR LF.
constexpr std::size_t kRecordOverhead = 2 + 4 * 2 + 2;
constexpr char kEndRecord[] = "S9030000FC";

void appendByte(std::string& text, std::uint8_t byte) {
    text += records::kUpperHexDigits[byte >> 4];
    text += records::kUpperHexDigits[byte & 0xF];
}

// Appends one S1 record of the image's bytes [address, address + count), with its line end.
void appendDataRecord(std::string& text, const FlashImage& image, std::size_t address, std::size_t count) {
    // The byte count counts the address bytes and the checksum besides the data.
    std::array<std::uint8_t, kBytesBeforeData + kRecordDataBytes> bytes{
        static_cast<std::uint8_t>(count + kBytesBeforeData), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address & 0xFF)};
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(address), count,
                bytes.begin() + kBytesBeforeData);
    const auto summed = std::span(bytes).first(kBytesBeforeData + count);

    text += "S1";
    for (const std::uint8_t byte : summed) {
        appendByte(text, byte);
    }
    appendByte(text, records::checksumOf(summed));
    text += "\r\n";
}

}  // namespace

std::string formatS19(const FlashImage& image, std::uint16_t startAddress, std::size_t length) {
    std::string text;
    text.reserve((std::min(length, kFlashImageSize) / kRecordDataBytes + 1) *
                     (kRecordOverhead + 2 * kRecordDataBytes) +
                 sizeof kEndRecord);

    // A record is written only while the running total of bytes taken stays within the length; where
    // the image ends, the last record takes what remains.
    std::size_t address = startAddress;
    std::size_t total = 0;
    for (;;) {
        const std::size_t count = std::min(kRecordDataBytes, kFlashImageSize - address);
        total += count;
        if (count == 0 || total > length) {
            break;
        }
        appendDataRecord(text, image, address, count);
        address += count;
    }
    text += kEndRecord;
    return text;
}

void WriteS19File(const FlashImage& image, const std::string& fileName, std::uint16_t startAddress,
                  std::uint16_t length) {
    files::saveWholeFile(fileName, formatS19(image, startAddress, length));
}

}  // namespace srec
