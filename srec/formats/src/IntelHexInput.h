// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "LineSource.h"
#include "srec/LoadedImage.h"

namespace srec::detail {

// The longest record: ":" and 2 digits for each of its at most 260 bytes (byte count, two address
// bytes, type, 255 data bytes, checksum).
inline constexpr std::size_t kLongestIntelHexRecord = 1 + 2 * 260;
// The least dense valid file gives each of the 65,536 addresses in its own one-byte data record (":",
// count, address, type, data byte, checksum: 13 characters, and CR LF), plus one record of each of
// the four address kinds and the end record, each at most the longest record.
inline constexpr TextLimits kIntelHexLimits{kFlashImageSize * (13 + 2) + 5 * (kLongestIntelHexRecord + 2),
                                            kLongestIntelHexRecord + 16};

// Reads Intel HEX records from `lines` into `image` up to the end-of-file record.
void readIntelHexLines(LineSource& lines, LoadedImage& image, const std::string& sourceName);

}  // namespace srec::detail
