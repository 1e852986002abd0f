// SPDX-License-Identifier: MIT
#include <cstdint>

#include "RecordFields.h"
#include "srec/ImageFile.h"

namespace srec {

// Nothing can be stored beyond the 64 KB image. Computing the end in 64 bits keeps base plus size
// from wrapping. Example: base 0xFF00 with 0x200 bytes ends at 0x10100, which is rejected before
// the image is touched.
LoadedImage placeRawBinary(std::span<const char> bytes, std::uint32_t base, const std::string& sourceName) {
    if (std::uint64_t{base} + bytes.size() > kFlashImageSize) {
        throw ImageFileError(sourceName, 0,
                             "its " + std::to_string(bytes.size()) + " bytes placed at " +
                                 detail::addressText(base) +
                                 " do not all lie below 0x10000, the end of the 64 KB address space",
                             "Give a lower base address, or check that this is the right file.");
    }
    LoadedImage image;
    // The char bytes are viewed as unsigned bytes, so each keeps its raw value.
    image.store(base, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image;
}

}  // namespace srec
