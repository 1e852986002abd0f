// SPDX-License-Identifier: MIT
#include "srec/LoadedImage.h"

#include <algorithm>

#include "srec/records/HexDigits.h"

namespace srec {

// Gives the smallest range covering every range, built from the lowest start and the highest
// end(); an empty span gives a default-constructed range.
AddressRange spanOf(std::span<const AddressRange> ranges) {
    if (ranges.empty()) {
        return {};
    }
    std::uint32_t start = ranges.front().start;
    std::uint32_t end = ranges.front().end();
    for (const AddressRange& range : ranges) {
        start = std::min(start, range.start);
        end = std::max(end, range.end());
    }
    return {start, end - start};
}

// Precondition: address plus data.size() must not exceed kFlashImageSize; the shown callers check
// this before storing. A byte stored again with the same value is not marked overwritten. Only a
// different value is marked.
void LoadedImage::store(std::uint32_t address, std::span<const std::uint8_t> data) {
    for (std::size_t offset = 0; offset < data.size(); ++offset) {
        const std::size_t at = address + offset;
        if (given.test(at) && bytes[at] != data[offset]) {
            overwritten.set(at);
        }
        bytes[at] = data[offset];
        given.set(at);
    }
}

std::size_t LoadedImage::givenCountIn(AddressRange range) const {
    // Counting in size_t keeps start plus length from wrapping. Example: start 0xFFF0 and length
    // 0x100 are clipped to end at 0x10000, so 16 addresses are checked.
    const std::size_t end = std::min<std::size_t>(std::size_t{range.start} + range.length, kFlashImageSize);
    std::size_t count = 0;
    for (std::size_t address = range.start; address < end; ++address) {
        count += given.test(address) ? 1u : 0u;
    }
    return count;
}

std::optional<std::string> overwriteWarning(const LoadedImage& image) {
    const std::size_t count = image.overwritten.count();
    if (count == 0) {
        return std::nullopt;
    }
    std::uint32_t first = 0;
    // This scan ends because the count above is nonzero, so some bit is set.
    while (!image.overwritten.test(first)) {
        ++first;
    }
    std::string text =
        count == 1 ? "1 byte of the file is" : std::to_string(count) + " bytes of the file are";
    text += " given more than once with different values (the first at ";
    records::appendHex(text, first, 4);
    return text + "h); the last record wins";
}

}  // namespace srec
