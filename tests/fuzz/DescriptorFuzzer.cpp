// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the descriptor parsing: as a whole configuration (configuration, interface,
// DFU functional, endpoint and unknown descriptors, walked by their bLength) and as a string descriptor
// (a text, or the language table). The input is a heap copy of exactly its own size, so
// AddressSanitizer stops any read outside it; each result must agree with the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qv8dfu/Descriptors.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A found DFU interface sits in a configuration that starts with a whole configuration descriptor.
void checkConfiguration(std::span<const std::uint8_t> bytes) {
    if (qv8dfu::findDfuInterface(bytes)) {
        require(bytes.size() >= 9 && bytes[0] >= 9 && bytes[1] == 0x02);
    }
}

// A text has one character per 16-bit unit of the descriptor's own length, or fewer for surrogate
// pairs; a language exactly where a text of at least one unit is.
void checkString(std::span<const std::uint8_t> bytes) {
    const std::optional<std::string> text = qv8dfu::stringText(bytes);
    const std::optional<std::uint16_t> language = qv8dfu::firstLanguage(bytes);
    if (text) {
        require(bytes[0] <= bytes.size() && bytes[1] == 0x03 && text->size() <= (bytes[0] - 2u) / 2u);
    }
    require(language.has_value() == (text.has_value() && bytes[0] >= 4));
    if (language) {
        require(*language == (bytes[2] | bytes[3] << 8));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    checkConfiguration(bytes);
    checkString(bytes);
    return 0;
}
