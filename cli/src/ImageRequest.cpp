// SPDX-License-Identifier: MIT
#include "ImageRequest.h"

#include <filesystem>

#include "srec/ImageFileError.h"

namespace cli {

LoadedImage loadImageFile(const ImageRequest& request) {
    std::error_code error;
    if (std::filesystem::is_directory(std::u8string(request.path.begin(), request.path.end()), error)) {
        throw srec::ImageFileError(request.path, 0, "this is a folder, not a file",
                                   "Name the image file itself (.s19, .srec, .mot, .hex, .ihex or .bin).");
    }
    const bool rawBinary = srec::formatOfFileName(request.path) == srec::ImageFormat::RawBinary;
    if (rawBinary && !request.base) {
        throw srec::ImageFileError(request.path, 0, "a raw binary file carries no addresses",
                                   "Give the address of its first byte with --base.");
    }
    if (!rawBinary && request.base) {
        throw srec::ImageFileError(request.path, 0, "--base applies to raw binary files (.bin) only",
                                   "Leave --base out: this file carries its own addresses.");
    }
    return srec::loadImageFile(request.path, {.rawBinaryBase = request.base.value_or(0)});
}

}  // namespace cli
