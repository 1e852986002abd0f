// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "srec/ImageFileError.h"
#include "srec/LoadedImage.h"

namespace srec {

// The file name extensions that choose a format, compared without regard to case:
// .s19 .srec .mot (S-records), .hex .ihex (Intel HEX), .bin (raw binary).
std::optional<ImageFormat> formatOfFileName(std::string_view fileName);

// The accepted extensions for a message: ".s19, .srec, .mot (S-record); .hex, .ihex (Intel HEX); ...".
std::string acceptedExtensionsText();

struct LoadOptions {
    // Where the first byte of a raw binary file goes; the other formats carry their own addresses.
    std::uint32_t rawBinaryBase = 0;
};

// Loads the file `fileName` in the format its extension names. Throws ImageFileError for an unknown
// extension, a file that cannot be opened or read, a file larger than any valid file of its format for
// the 64 KB address space, the first record that breaks the format's rules, and a file that gives no
// byte at all (empty, or records without data); reading stops at the end record. An S-record file may
// end without one; an Intel HEX file must end with its end-of-file record.
LoadedImage loadImageFile(const std::string& fileName, const LoadOptions& options = {});

// The same readers over contents already in memory; `sourceName` stands for the file in messages. A
// text that gives no byte gives an empty image.
// placeRawBinary throws ImageFileError when the bytes placed at `base` do not all lie below 0x10000.
LoadedImage readSRecordText(std::string_view text, const std::string& sourceName);
LoadedImage readIntelHexText(std::string_view text, const std::string& sourceName);
LoadedImage placeRawBinary(std::span<const char> bytes, std::uint32_t base, const std::string& sourceName);

// Saves `range` of the image as an S-record file with the window's S-record writer. Throws
// ImageFileError, before anything is written, when the name does not end in an S-record extension,
// the range is empty, does not lie in the address space or is longer than the writer's 0xFFFF bytes,
// or the writer would drop its tail (the writer writes whole 32-byte records except where the image
// ends). Throws FileError when the file cannot be created or written.
void saveImageFile(const FlashImage& image, const std::string& fileName, AddressRange range);

}  // namespace srec
