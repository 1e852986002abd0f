// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "LineSource.h"
#include "srec/LoadedImage.h"

namespace srec::detail {

// The longest S-record: "S", its type digit and 2 digits for each of the byte count's 256 possible
// bytes (the count itself and up to 255 counted bytes).
inline constexpr std::size_t kLongestSRecord = 2 + 2 * 256;
// The least dense valid file gives each of the 65,536 addresses in its own one-byte S3 record ("S3",
// count, 4 address bytes, the data byte, the checksum: 16 characters, and CR LF), with a header, a
// count record and an end record of the longest kind.
inline constexpr TextLimits kSRecordLimits{kFlashImageSize * (16 + 2) + 3 * (kLongestSRecord + 2),
                                           kLongestSRecord + 16};

// Reads S-records from `lines` into `image` up to the end record.
void readSRecordLines(LineSource& lines, LoadedImage& image, const std::string& sourceName);

}  // namespace srec::detail
