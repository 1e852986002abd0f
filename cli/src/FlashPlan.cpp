// SPDX-License-Identifier: MIT
#include "FlashPlan.h"

#include <algorithm>
#include <cstdio>

namespace cli {
namespace {

// The DeviceInfoBlock is read in one transfer of a block's length.
constexpr std::uint32_t kDeviceInfoBlockLength = device::kBlockSize;

// True as soon as the file gives at least one byte anywhere in the sector's address range.
bool givesAny(const LoadedImage& image, const SectorRange& range) {
    return image.givenCountIn(addressesOf(range)) > 0;
}

// Every byte of the block at kDeviceInfoBlockAddress must be given. A file that gives only part of
// the block counts as not carrying it.
bool givesInformationBlock(const LoadedImage& image) {
    return image.givenCountIn({device::kDeviceInfoBlockAddress, kDeviceInfoBlockLength}) ==
           kDeviceInfoBlockLength;
}

// Bytes of the file that no ticked sector takes: the loader's area, an unticked sector, RAM.
std::optional<std::string> outsideWarning(const std::vector<SectorRange>& ticked, const LoadedImage& image) {
    // Adds up the given bytes in each ticked sector. tickSectors lists each sector at most once,
    // so subtracting the sum from all given bytes leaves exactly those outside.
    std::size_t inside = 0;
    for (const SectorRange& range : ticked) {
        inside += image.givenCountIn(addressesOf(range));
    }
    const std::size_t count = image.givenCount() - inside;
    if (count == 0) {
        return std::nullopt;
    }
    // Scans up from address 0 for the first given byte that no ticked sector holds. count is
    // non-zero here, so such an address exists and the scan stops on it.
    std::uint32_t first = 0;
    while (!image.given[first] ||
           std::ranges::any_of(ticked, [&](const SectorRange& r) { return r.holds(first); })) {
        ++first;
    }
    return std::to_string(count) + " bytes of the file lie outside the sectors to write (the first at " +
           hexAddress(first) + ") and are not written";
}

}  // namespace

srec::AddressRange addressesOf(const SectorRange& range) {
    return {range.start, range.size};
}

std::string nameOf(const SectorRange& range) {
    return "sector " + std::to_string(static_cast<int>(range.sector));
}

std::optional<SectorChoice> parseSectors(const std::string& text) {
    // Only these exact spellings are accepted. Spaces, repeats such as "1,1", or an empty text all
    // give nothing.
    if (text == "1") {
        return SectorChoice{true, false};
    }
    if (text == "2") {
        return SectorChoice{false, true};
    }
    if (text == "1,2" || text == "2,1") {
        return SectorChoice{true, true};
    }
    return std::nullopt;
}

TickedSectors tickSectors(const SectorMap& map, const std::optional<SectorChoice>& choice) {
    TickedSectors ticked;
    // When there is no choice, every sector the board has is ticked.
    if (!choice || choice->one) {
        ticked.sectors.push_back(map.sector1);
    }
    if (!choice || choice->two) {
        if (map.sector2) {
            ticked.sectors.push_back(*map.sector2);
        } else if (choice) {
            ticked.sectors.clear();
            ticked.error = "the board has no sector 2 (its flash is smaller than " +
                           std::to_string(device::kSmallestFlashWithSector2Kb) + " KB)";
        }
    }
    return ticked;
}

std::size_t WritePlan::blockCount() const {
    std::size_t count = 0;
    for (const SectorWork& sector : work) {
        count += sector.blocks.size();
    }
    return count;
}

std::size_t WritePlan::byteCount() const {
    // Each planned block is programmed whole, so the byte count is the block count times
    // kBlockSize.
    return blockCount() * device::kBlockSize;
}

std::string WritePlan::describe() const {
    std::string text;
    for (const SectorWork& sector : work) {
        // Sectors are joined with "; ". Each range ends at end() - 1, the sector's last address.
        text += (text.empty() ? "" : "; ") + nameOf(sector.range) + " (" + hexAddress(sector.range.start) +
                "-" + hexAddress(sector.range.end() - 1) + "): erase, program " +
                std::to_string(sector.blocks.size()) + " blocks (" +
                std::to_string(sector.blocks.size() * device::kBlockSize) + " bytes)";
    }
    return text;
}

WritePlan planWrite(const std::vector<SectorRange>& ticked, const LoadedImage& image, bool force) {
    WritePlan plan;
    for (const SectorRange& range : ticked) {
        WritePlan::SectorWork sector{range, {}};
        // Walks the sector one block at a time. A block of all 0xFF is left out, because the erase
        // already leaves those bytes at 0xFF.
        for (std::uint32_t address = range.start; address < range.end(); address += device::kBlockSize) {
            auto block = image.bytes.begin() + address;
            if (!std::all_of(block, block + device::kBlockSize, [](std::uint8_t b) { return b == 0xFF; })) {
                // address is below end(), which is at most 65536, so it always fits in 16 bits.
                sector.blocks.push_back(static_cast<std::uint16_t>(address));
            }
        }
        plan.work.push_back(std::move(sector));
    }
    if (std::optional<std::string> warning = outsideWarning(ticked, image)) {
        plan.warnings.push_back(*warning);
    }
    std::vector<std::string> refusals;
    // Refused when no ticked sector gets a single byte from the file, because the write would only
    // erase.
    if (std::ranges::none_of(ticked, [&](const SectorRange& r) { return givesAny(image, r); })) {
        refusals.push_back("the file has no data in the sectors to write: they would only be erased");
    }
    bool sector1 =
        std::ranges::any_of(ticked, [](const SectorRange& r) { return r.sector == device::Sector::One; });
    // Erasing sector 1 also erases the information block, so the file must carry the whole block.
    if (sector1 && !givesInformationBlock(image)) {
        refusals.push_back("the file does not carry the " + std::to_string(kDeviceInfoBlockLength) +
                           "-byte information block at " + hexAddress(device::kDeviceInfoBlockAddress) +
                           ": erasing sector 1 would lose the board's product, version and flash size");
    }
    for (const std::string& refusal : refusals) {
        // With force, each refusal becomes a warning and refusal stays empty. Without force,
        // refusals are joined with "; " and the --force hint is added once after them.
        if (force) {
            plan.warnings.push_back(refusal + " (written anyway: --force)");
        } else {
            plan.refusal += (plan.refusal.empty() ? "" : "; ") + refusal;
        }
    }
    if (!plan.refusal.empty()) {
        plan.refusal += " (--force writes anyway)";
    }
    return plan;
}

void VerifyOutcome::compare(std::uint16_t address, const std::uint8_t* actualBytes, std::size_t length,
                            const srec::FlashImage& image) {
    // Compares each byte with the image at the same device address. Every mismatch is counted, but
    // address, expected and actual are recorded only for the first one.
    for (std::size_t offset = 0; offset < length; ++offset) {
        std::uint8_t want = image[address + offset];
        if (actualBytes[offset] != want) {
            if (differing == 0) {
                firstAddress = static_cast<std::uint16_t>(address + offset);
                expected = want;
                actual = actualBytes[offset];
            }
            ++differing;
        }
    }
    // The full length is added whether or not bytes differ, so the total covers every block
    // compared.
    bytesCompared += length;
}

std::string hexAddress(std::uint32_t address) {
    // Six chars hold up to five hex digits, "h" and the terminator. %04X pads short addresses:
    // 0x10 gives "0010h".
    char text[sizeof "FFFFFh"];
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(address));
    return text;
}

}  // namespace cli
