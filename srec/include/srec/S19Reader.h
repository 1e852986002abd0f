#pragma once

#include <span>
#include <string>

#include "srec/FaultReporter.h"
#include "srec/FlashImage.h"

namespace srec {

// Loads S-record text into the image: sets the whole image to 0xFF, skips S0 records, stores the data
// of every S1 record at its address and stops at an S9 record or at the end of the text. At the first
// fault it shows one message through `faults`, reads no further and returns false; the image then
// holds the records stored before the faulty one.
bool loadS19(FlashImage& image, std::span<const char> text, FaultReporter& faults);

// Loads the file `fileName` as loadS19 does. Throws FileError("Cannot open file " + fileName) before
// touching the image when the file cannot be opened, and a FileError naming the file when it cannot be
// read.
bool ReadS19File(FlashImage& image, const std::string& fileName, FaultReporter& faults);

}  // namespace srec
