// SPDX-License-Identifier: MIT
#include "srec/S19Writer.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "FileAccess.h"
#include "HexText.h"

namespace srec {

namespace {

constexpr std::size_t kRecordDataBytes = 32;
// "S1", then the byte count, two address bytes and the checksum as two digits each, then CR LF.
constexpr std::size_t kRecordOverhead = 2 + 4 * 2 + 2;
constexpr char kEndRecord[] = "S9030000FC";

void appendByte(std::string& text, std::uint8_t byte) {
    text += detail::kUpperHexDigits[byte >> 4];
    text += detail::kUpperHexDigits[byte & 0xF];
}

// Appends one S1 record of the image's bytes [address, address + count), with its line end.
void appendDataRecord(std::string& text, const FlashImage& image, std::size_t address, std::size_t count) {
    const auto byteCount = static_cast<std::uint8_t>(count + 3);
    const auto addressHigh = static_cast<std::uint8_t>(address >> 8);
    const auto addressLow = static_cast<std::uint8_t>(address & 0xFF);
    unsigned sum = unsigned{byteCount} + addressHigh + addressLow;

    text += "S1";
    appendByte(text, byteCount);
    appendByte(text, addressHigh);
    appendByte(text, addressLow);
    for (std::size_t offset = 0; offset < count; ++offset) {
        const std::uint8_t byte = image[address + offset];
        sum += byte;
        appendByte(text, byte);
    }
    appendByte(text, static_cast<std::uint8_t>(~sum & 0xFF));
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
    detail::saveWholeFile(fileName, formatS19(image, startAddress, length));
}

}  // namespace srec
