// SPDX-License-Identifier: MIT
#include "flash/WritePlan.h"

#include <algorithm>

namespace flash {

// address plus kBlockSize must lie within the image; the block is blank when all of those bytes
// are 0xFF.
bool isBlankBlock(const srec::FlashImage& image, std::uint16_t address) {
    const auto block = image.begin() + address;
    return std::all_of(block, block + device::kBlockSize, [](std::uint8_t byte) { return byte == 0xFF; });
}

std::size_t WritePlan::blockCount() const {
    std::size_t count = 0;
    for (const SectorWrite& sector : sectors) {
        count += sector.blocks.size();
    }
    return count;
}

// Counts only planned, nonblank blocks, not whole sectors.
std::size_t WritePlan::byteCount() const {
    return blockCount() * device::kBlockSize;
}

// Lists each sector's nonblank block addresses in blockAddress order, the order programSector
// expects. A sector whose blocks are all blank still gets an entry with an empty list, so write
// still erases it.
WritePlan planWrite(std::span<const device::SectorRange> sectors, const srec::FlashImage& image) {
    WritePlan plan;
    for (const device::SectorRange& range : sectors) {
        SectorWrite sector{range, {}};
        for (std::uint16_t block = 0; block < range.blockCount(); ++block) {
            const std::uint16_t address = range.blockAddress(block);
            if (!isBlankBlock(image, address)) {
                sector.blocks.push_back(address);
            }
        }
        plan.sectors.push_back(std::move(sector));
    }
    return plan;
}

}  // namespace flash
