// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "srec/ImageFile.h"

namespace cli {

using srec::LoadedImage;

// What to load: the file, and for a raw binary the address of its first byte (--base).
struct ImageRequest {
    std::string path;
    std::optional<std::uint32_t> base;
};

// Loads an image file; its format follows the name's extension. A raw binary file needs its base
// address, and only a raw binary file takes one. Throws srec::FileError (srec::ImageFileError for a
// file that breaks its format's rules).
LoadedImage loadImageFile(const ImageRequest& request);

}  // namespace cli
