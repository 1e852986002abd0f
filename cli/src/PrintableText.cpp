// SPDX-License-Identifier: MIT
#include "PrintableText.h"

#include "Hex.h"

namespace cli {
namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence that this lead byte begins, 0 for a byte that begins none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += text[at++];
            continue;
        }
        std::size_t length = sequenceLength(byte);
        for (std::size_t next = 1; next < length; ++next) {
            if (at + next >= text.size() || !isContinuation(static_cast<unsigned char>(text[at + next]))) {
                length = 0;
            }
        }
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8.
        const bool c1Control = byte == 0xC2 && length == 2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (length == 0 || c1Control) {
            const std::size_t escapedBytes = c1Control ? 2 : 1;
            for (std::size_t escaped = 0; escaped < escapedBytes; ++escaped) {
                shown += "\\x" + hexByte(static_cast<std::uint8_t>(text[at + escaped]));
            }
            at += escapedBytes;
            continue;
        }
        shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

}  // namespace cli
