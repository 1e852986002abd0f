// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace srec {

// Makes `contents` the whole contents of the file `fileName` the way a save of an image file replaces
// it: written under a temporary name in the same folder, flushed, renamed over the file and the folder
// flushed, so that a failure or a power cut leaves either the old contents or the new ones (the
// exceptions, where the file is written in place, are those of the image files' saves). Throws
// FileError, naming the file, when it cannot be created or written.
void saveWholeFile(const std::string& fileName, std::string_view contents);

}  // namespace srec
