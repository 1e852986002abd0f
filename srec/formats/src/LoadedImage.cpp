// SPDX-License-Identifier: MIT
#include "srec/LoadedImage.h"

#include <algorithm>

namespace srec {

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

void LoadedImage::store(std::uint32_t address, std::span<const std::uint8_t> data) {
    std::copy(data.begin(), data.end(), bytes.begin() + address);
    for (std::size_t offset = 0; offset < data.size(); ++offset) {
        given.set(address + offset);
    }
}

std::size_t LoadedImage::givenCountIn(AddressRange range) const {
    const std::size_t end = std::min<std::size_t>(std::size_t{range.start} + range.length, kFlashImageSize);
    std::size_t count = 0;
    for (std::size_t address = range.start; address < end; ++address) {
        count += given.test(address) ? 1u : 0u;
    }
    return count;
}

}  // namespace srec
