// SPDX-License-Identifier: MIT
#include "WriteGuards.h"

#include <algorithm>
#include <optional>

#include "Hex.h"
#include "SectorChoice.h"

namespace cli {
namespace {

bool givesAny(const srec::LoadedImage& image, const device::SectorRange& sector) {
    return image.givenCountIn(addressesOf(sector)) > 0;
}

bool givesInformationBlock(const srec::LoadedImage& image) {
    return image.givenCountIn({device::kDeviceInfoBlockAddress, device::kDeviceInfoBlockLength}) ==
           device::kDeviceInfoBlockLength;
}

bool anyHolds(std::span<const device::SectorRange> sectors, std::uint32_t address) {
    return std::ranges::any_of(sectors,
                               [&](const device::SectorRange& sector) { return sector.holds(address); });
}

// Bytes of the file that no chosen sector takes: the loader's area, an unchosen sector, RAM.
std::optional<std::string> outsideWarning(std::span<const device::SectorRange> sectors,
                                          const srec::LoadedImage& image) {
    std::size_t inside = 0;
    for (const device::SectorRange& sector : sectors) {
        inside += image.givenCountIn(addressesOf(sector));
    }
    const std::size_t count = image.givenCount() - inside;
    if (count == 0) {
        return std::nullopt;
    }
    std::uint32_t first = 0;
    while (!image.given[first] || anyHolds(sectors, first)) {
        ++first;
    }
    return std::to_string(count) + " bytes of the file lie outside the sectors to write (the first at " +
           hexAddress(first) + ") and are not written";
}

}  // namespace

srec::AddressRange addressesOf(const device::SectorRange& sector) {
    return {sector.start, sector.size};
}

WriteCheck checkWrite(std::span<const device::SectorRange> sectors, const srec::LoadedImage& image,
                      bool force) {
    WriteCheck check;
    if (std::optional<std::string> warning = outsideWarning(sectors, image)) {
        check.warnings.push_back(*warning);
    }
    std::vector<std::string> refusals;
    if (std::ranges::none_of(sectors,
                             [&](const device::SectorRange& sector) { return givesAny(image, sector); })) {
        refusals.push_back("the file has no data in the sectors to write: they would only be erased");
    }
    const bool sector1 = std::ranges::any_of(
        sectors, [](const device::SectorRange& sector) { return sector.sector == device::Sector::One; });
    if (sector1 && !givesInformationBlock(image)) {
        refusals.push_back("the file does not carry the " + std::to_string(device::kDeviceInfoBlockLength) +
                           "-byte information block at " + hexAddress(device::kDeviceInfoBlockAddress) +
                           ": erasing sector 1 would lose the board's product, version and flash size");
    }
    for (const std::string& refusal : refusals) {
        if (force) {
            check.warnings.push_back(refusal + " (written anyway: --force)");
        } else {
            check.refusal += (check.refusal.empty() ? "" : "; ") + refusal;
        }
    }
    if (!check.refusal.empty()) {
        check.refusal += " (--force writes anyway)";
    }
    return check;
}

std::string describe(const flash::WritePlan& plan) {
    std::string text;
    for (const flash::SectorWrite& sector : plan.sectors) {
        text += (text.empty() ? "" : "; ") + nameOf(sector.sector.sector) + " (" +
                hexAddress(sector.sector.start) + "-" + hexAddress(sector.sector.end() - 1) +
                "): erase, program " + std::to_string(sector.blocks.size()) + " blocks (" +
                std::to_string(sector.blocks.size() * device::kBlockSize) + " bytes)";
    }
    return text;
}

}  // namespace cli
