// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the command line's image file readers. The first byte chooses the reader
// (and, for raw binary, the next two the base address); the rest is the file. A read must either
// give an image that holds 0xFF at every address the file does not give (and marks as overwritten only
// addresses it gives), or end in an ImageFileError that names the file; anything else, or an access
// outside memory, stops the fuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "srec/ImageFile.h"

namespace {

const std::string kSourceName = "fuzz";

srec::LoadedImage readAs(std::uint8_t selector, std::span<const char> file) {
    switch (selector % 3) {
        case 0:
            return srec::readSRecordText(std::string_view(file.data(), file.size()), kSourceName);
        case 1:
            return srec::readIntelHexText(std::string_view(file.data(), file.size()), kSourceName);
        default: {
            const std::size_t baseBytes = std::min<std::size_t>(2, file.size());
            std::uint32_t base = 0;
            for (const char byte : file.first(baseBytes)) {
                base = (base << 8) | static_cast<std::uint8_t>(byte);
            }
            return srec::placeRawBinary(file.subspan(baseBytes), base, kSourceName);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span file(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const auto image = std::make_unique<srec::LoadedImage>(readAs(data[0], file));
        const std::uint8_t* const bytes = image->bytes.data();
        for (std::size_t address = 0; address < srec::kFlashImageSize; ++address) {
            if ((bytes[address] != 0xFF || image->overwritten[address]) && !image->given[address]) {
                std::abort();
            }
        }
    } catch (const srec::ImageFileError& error) {
        if (error.fileName() != kSourceName || std::string_view(error.what()).find(kSourceName) != 0) {
            std::abort();
        }
    }
    return 0;
}
