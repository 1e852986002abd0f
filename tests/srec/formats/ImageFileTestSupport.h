// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "srec/ImageFileError.h"
#include "srec/LoadedImage.h"

// What the image file tests share: builders of well-formed records, so that a case spells out only
// what it is about (a case that needs a broken record edits the built text), and checks of a loaded
// image and of a fault.
namespace srec::test {

inline std::string hexByte(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// An S-record of `type` with an address field of `addressBytes` bytes, its count and checksum, no
// line end.
inline std::string sRecord(int type, std::uint32_t address, int addressBytes,
                           const std::vector<std::uint8_t>& data = {}) {
    const auto count = static_cast<unsigned>(addressBytes + static_cast<int>(data.size()) + 1);
    unsigned sum = count;
    std::string text = 'S' + std::to_string(type) + hexByte(count);
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
        const unsigned byte = (address >> shift) & 0xFFu;
        sum += byte;
        text += hexByte(byte);
    }
    for (const std::uint8_t byte : data) {
        sum += byte;
        text += hexByte(byte);
    }
    return text + hexByte(~sum);
}

// An Intel HEX record with its count and checksum, no line end.
inline std::string hexRecord(unsigned type, std::uint16_t offset,
                             const std::vector<std::uint8_t>& data = {}) {
    unsigned sum = static_cast<unsigned>(data.size()) + (offset >> 8u) + (offset & 0xFFu) + type;
    std::string text = ':' + hexByte(static_cast<unsigned>(data.size())) + hexByte(offset >> 8u) +
                       hexByte(offset) + hexByte(type);
    for (const std::uint8_t byte : data) {
        sum += byte;
        text += hexByte(byte);
    }
    return text + hexByte(0x100u - (sum & 0xFFu));
}

// A record whose last checksum digit is changed.
inline std::string withWrongChecksum(std::string record) {
    record.back() = record.back() == '0' ? '1' : '0';
    return record;
}

// Bytes that a file gives from an address on.
struct Stretch {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

// Checks that the image gives exactly the bytes of `stretches` and holds 0xFF everywhere else.
inline ::testing::AssertionResult givesExactly(const LoadedImage& image,
                                               const std::vector<Stretch>& stretches) {
    std::vector<unsigned> expectedBytes(kFlashImageSize, 0xFF);
    std::vector<bool> expectedGiven(kFlashImageSize, false);
    for (const Stretch& stretch : stretches) {
        for (std::size_t offset = 0; offset < stretch.bytes.size(); ++offset) {
            expectedBytes[stretch.address + offset] = stretch.bytes[offset];
            expectedGiven[stretch.address + offset] = true;
        }
    }
    for (std::size_t address = 0; address < kFlashImageSize; ++address) {
        if (image.bytes[address] != expectedBytes[address] ||
            image.given[address] != expectedGiven[address]) {
            char difference[96];
            std::snprintf(difference, sizeof difference,
                          "at address 0x%04zX: byte 0x%02X given %d, expected 0x%02X given %d", address,
                          unsigned{image.bytes[address]}, int{image.given[address]}, expectedBytes[address],
                          int{expectedGiven[address]});
            return ::testing::AssertionFailure() << difference;
        }
    }
    return ::testing::AssertionSuccess();
}

// Names each case of a parameterised test after its `name` member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& paramInfo) const {
        return paramInfo.param.name;
    }
};

// A text that a reader refuses: the line and a part of the problem that the message must name.
struct FaultCase {
    std::string name;
    std::string text;
    std::size_t line;
    std::string problem;
};

inline void PrintTo(const FaultCase& faultCase, std::ostream* out) {
    *out << faultCase.name;
}

// Checks that `load` throws an ImageFileError for `fileName` and `line` (0: the whole file) whose
// message begins with where the fault is and names `problem`.
inline ::testing::AssertionResult failsWith(const std::function<void()>& load, const std::string& fileName,
                                            std::size_t line, const std::string& problem) {
    try {
        load();
    } catch (const ImageFileError& error) {
        const std::string message = error.what();
        const std::string where =
            line == 0 ? fileName + ": " : fileName + ", line " + std::to_string(line) + ": ";
        if (error.fileName() != fileName || error.line() != line || !message.starts_with(where) ||
            message.find(problem) == std::string::npos) {
            return ::testing::AssertionFailure() << "line " << error.line() << ", message: " << message;
        }
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "loaded without a fault";
}

}  // namespace srec::test
