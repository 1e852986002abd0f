// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "srec/FlashImage.h"

namespace srec {

// The S-record text of `length` bytes of the image from `startAddress` on: one S1 record per 32
// bytes, each ending in CR LF, then "S9030000FC" without a line end. Only records that fit wholly in
// `length` are written, except where the image ends first: then the last record carries the bytes
// that remain.
std::string formatS19(const FlashImage& image, std::uint16_t startAddress, std::size_t length);

// Saves the text of formatS19 as the file `fileName`. An existing file of that name is replaced only
// once the new contents are completely written, so a failed save leaves it as it was and leaves no
// partial file behind; the new file keeps the old one's owner, group, mode and extended attributes.
// Where a replacement could not stand in for it (several hard links, a folder that takes no new names,
// an owner this process may not give), the file is written in place, with every step checked. Throws
// FileError("Cannot create file " + fileName) before anything is written when the file cannot be
// created (also for a symbolic link that another user planted in a shared folder), and a FileError
// naming the file and the reason when a write fails.
void WriteS19File(const FlashImage& image, const std::string& fileName, std::uint16_t startAddress,
                  std::uint16_t length);

}  // namespace srec
