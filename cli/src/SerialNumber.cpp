// SPDX-License-Identifier: MIT
#include "SerialNumber.h"

#include <algorithm>
#include <limits>

#include "AddressText.h"
#include "Hex.h"
#include "WholeNumberText.h"
#include "device/LoaderFacts.h"

namespace cli {
namespace {

// Pairs each binary format name accepted after the address's colon with its encoding; parse and
// describe scan the same table, so a name in it is both accepted and printed the same way.
struct EncodingName {
    const char* name;
    SerialEncoding encoding;
};
// Only the fixed-length layouts are here: ascii carries a digit count, so parse matches it by its
// prefix instead.
constexpr EncodingName kBinaryEncodings[] = {{"le16", SerialEncoding::Le16},
                                             {"be16", SerialEncoding::Be16},
                                             {"le32", SerialEncoding::Le32},
                                             {"be32", SerialEncoding::Be32}};
constexpr std::string_view kAsciiPrefix = "ascii:";

// Reads the address as parseAddress does and refuses anything above FFFFh, because
// SerialNumber::address has 16 bits; "0x10000" gives nothing rather than wrapping to 0.
std::optional<std::uint16_t> addressOf(std::string_view text) {
    const std::optional<std::uint32_t> address = parseAddress(text);
    if (!address || *address > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*address);
}

// bytesOf lays every binary number out least significant byte first and reverses only for these
// two.
bool bigEndian(SerialEncoding encoding) {
    return encoding == SerialEncoding::Be16 || encoding == SerialEncoding::Be32;
}

}  // namespace

// Splits at the first colon, so "0xE100:ascii:8" gives the address "0xE100" and the format
// "ascii:8". An unknown format, a bad address or a number running past the address space all give
// nothing.
std::optional<SerialNumber> SerialNumber::parse(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> address = addressOf(std::string_view(text).substr(0, colon));
    const std::string_view format = std::string_view(text).substr(colon + 1);
    if (!address) {
        return std::nullopt;
    }
    std::optional<SerialNumber> serial;
    // No break: the names differ, so at most one entry matches.
    for (const EncodingName& binary : kBinaryEncodings) {
        if (format == binary.name) {
            serial = SerialNumber{*address, binary.encoding, 0};
        }
    }
    // The digit count must be 1 to kMostDigits, so "ascii:0" and "ascii:21" give nothing.
    if (format.starts_with(kAsciiPrefix)) {
        const std::optional<std::uint64_t> digits =
            parseWholeNumber(format.substr(kAsciiPrefix.size()), 1, kMostDigits);
        if (digits) {
            serial = SerialNumber{*address, SerialEncoding::Ascii, static_cast<unsigned>(*digits)};
        }
    }
    // Every byte of the number within the address space.
    if (serial && serial->range().end() > device::kAddressSpaceEnd) {
        return std::nullopt;
    }
    return serial;
}

std::uint32_t SerialNumber::length() const {
    switch (encoding) {
        case SerialEncoding::Le16:
        case SerialEncoding::Be16:
            return 2;
        case SerialEncoding::Le32:
        case SerialEncoding::Be32:
            return 4;
        case SerialEncoding::Ascii:
            return digits;
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

// For ascii, builds 9, 99, 999 and so on, one nine per digit: 8 digits give 99999999. The guard
// lets 19 nines through and returns the 64-bit maximum at the twentieth, which would overflow.
std::uint64_t SerialNumber::largest() const {
    if (encoding == SerialEncoding::Ascii) {
        std::uint64_t largest = 0;
        for (unsigned digit = 0; digit < digits; ++digit) {
            // Twenty nines exceed 64 bits: there every 64-bit number fits.
            if (largest > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
                return std::numeric_limits<std::uint64_t>::max();
            }
            largest = largest * 10 + 9;
        }
        return largest;
    }
    // 2^(8 × length) − 2, one below the all-FFh value: le16 gives 65536 − 2 = 65534, a four-byte
    // layout 4294967294.
    return (std::uint64_t{1} << (8 * length())) - 2;
}

std::string SerialNumber::limitProblem(std::uint64_t number) const {
    if (number <= largest()) {
        return {};
    }
    std::string problem = "at most " + std::to_string(largest());
    // Only the all-FFh value itself gets the blank-flash reason: for le16, 65535 adds "would be
    // FFFFh", while 70000 gets only "at most 65534".
    if (encoding != SerialEncoding::Ascii && number == largest() + 1) {
        problem += ": " + std::to_string(number) + " would be " + std::string(2 * length(), 'F') +
                   "h, which reads as blank flash";
    }
    return problem;
}

// For ascii, fills from the last byte backwards, so unused leading places become '0': six digits
// and 42 give "000042".
std::vector<std::uint8_t> SerialNumber::bytesOf(std::uint64_t number) const {
    std::vector<std::uint8_t> bytes(length());
    if (encoding == SerialEncoding::Ascii) {
        for (auto digit = bytes.rbegin(); digit != bytes.rend(); ++digit) {
            *digit = static_cast<std::uint8_t>('0' + number % 10);
            number /= 10;
        }
        return bytes;
    }
    // Least significant byte first: 0x1234 as le16 is 34h 12h, and the reverse makes be16 12h 34h.
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(number & 0xFF);
        number >>= 8;
    }
    if (bigEndian(encoding)) {
        std::ranges::reverse(bytes);
    }
    return bytes;
}

// Ascii starts from "ascii:N"; a binary encoding takes its name from the table, so both read as
// parse accepts them.
std::string SerialNumber::describe() const {
    std::string format = encoding == SerialEncoding::Ascii ? "ascii:" + std::to_string(digits) : "";
    for (const EncodingName& binary : kBinaryEncodings) {
        if (binary.encoding == encoding) {
            format = binary.name;
        }
    }
    return format + " at " + hexAddress(address);
}

std::string informationBlockProblem(const SerialNumber& serial) {
    const srec::AddressRange block{device::kDeviceInfoBlockAddress, device::kDeviceInfoBlockLength};
    // Both ranges are half-open: no overlap when the number ends at or before the block's start,
    // or the block ends at or before the number's start.
    if (serial.range().end() <= block.start || block.end() <= serial.range().start) {
        return {};
    }
    return "the serial number (" + serial.describe() + ") would overwrite the board's information block (" +
           hexAddress(block.start) + "-" + hexAddress(block.end() - 1) +
           "), which gives its product, version and flash size; choose another address";
}

std::string placementProblem(const SerialNumber& serial, std::span<const device::SectorRange> sectors,
                             const srec::LoadedImage* image) {
    const srec::AddressRange range = serial.range();
    // Checks byte by byte and reports the first one that fails; the sector test comes first, so a
    // byte outside every written sector is named as such even when the image is not blank there.
    // Without an image only the sectors are checked.
    for (std::uint32_t address = range.start; address < range.end(); ++address) {
        const bool written = std::ranges::any_of(
            sectors, [&](const device::SectorRange& sector) { return sector.holds(address); });
        if (!written) {
            return "the serial number (" + serial.describe() + ") reaches " + hexAddress(address) +
                   ", which lies in no sector being written";
        }
        if (image != nullptr && image->bytes[address] != 0xFF) {
            return "the file is not blank where the serial number goes (" + serial.describe() +
                   "): " + hexAddress(address) + " holds " + hexByte(image->bytes[address]) + "h";
        }
    }
    return {};
}

void stamp(const SerialNumber& serial, std::uint64_t number, srec::LoadedImage& image) {
    image.store(serial.address, serial.bytesOf(number));
}

}  // namespace cli
