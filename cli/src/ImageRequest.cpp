// SPDX-License-Identifier: MIT
#include "ImageRequest.h"

#include <filesystem>

#include "srec/ImageFileError.h"

namespace cli {
namespace {

// Whether the name is a folder's. A name that the system cannot take (on Windows, bytes that are not
// UTF-8) names no folder; the reader then says why the file cannot be opened.
bool namesFolder(const std::string& path) {
    try {
        std::error_code error;
        return std::filesystem::is_directory(std::u8string(path.begin(), path.end()), error);
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

LoadedImage loadImageFile(const ImageRequest& request) {
    // Before the name's extension is judged: a folder has none that means anything.
    if (namesFolder(request.path)) {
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
