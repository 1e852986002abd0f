#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "srec/FlashImage.h"

namespace cli {

// A file's contents laid out over the device's 64 KB address space: its bytes (0xFF where the file
// gives nothing, as erased flash reads) and which addresses the file gives.
struct LoadedImage {
    srec::FlashImage bytes{};
    std::bitset<srec::kFlashImageSize> given;
};

// What to load: the file, and for a raw binary the address of its first byte.
struct ImageFileRequest {
    std::string path;
    std::optional<std::uint32_t> base;
};

// A file that cannot be opened, read or parsed. The message names the file and, for a parse fault,
// the line.
class ImageFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Loads an image file; its format follows the name's extension. Throws ImageFileError.
LoadedImage loadImageFile(const ImageFileRequest& request);

}  // namespace cli
