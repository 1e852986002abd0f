// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "srec/FaultReporter.h"
#include "srec/FlashImage.h"

namespace srec {

// The largest S-record file that the reader takes. The least dense file that still sets every byte of
// the 64 KB image has one data byte per record: "S1", byte count, two address bytes, the data byte and
// the checksum make 12 characters, with CR LF 14, so 65,536 records take 917,504 bytes. One MiB leaves
// 131,072 bytes for headers, blank lines and the S9 record; anything larger is not a file meant for
// the image (a log, a disk image, an endless device), and reading it would only cost time and memory.
inline constexpr std::uint64_t kMaxS19FileSize = 1024 * 1024;

// Loads S-record text into the image: sets the whole image to 0xFF, skips S0 records, stores the data
// of every S1 record at its address and stops at an S9 record or at the end of the text. At the first
// fault it shows one message through `faults`, reads no further and returns false; the image then
// holds the records stored before the faulty one.
bool loadS19(FlashImage& image, std::span<const char> text, FaultReporter& faults);

// Loads the file `fileName` as loadS19 does, reading it in pieces and no further than the S9 record or
// the fault that ends the load, so a pipe that holds a complete file is not waited on after it. A file
// larger than kMaxS19FileSize is a fault whose message names the file: a regular file by its size, a
// pipe or device when the load needs more than that from it and more comes. Throws FileError("Cannot
// open file " + fileName) before touching the image when the file cannot be opened, and a FileError
// naming the file when it cannot be read.
bool ReadS19File(FlashImage& image, const std::string& fileName, FaultReporter& faults);

}  // namespace srec
