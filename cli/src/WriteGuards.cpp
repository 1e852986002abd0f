// SPDX-License-Identifier: MIT
#include "WriteGuards.h"

#include <algorithm>
#include <functional>

#include "Hex.h"

namespace cli {
namespace {

// The board's sectors with sector1 first and sector2 after it when the map has one, so callers can
// treat a one-sector board and a two-sector board alike.
std::vector<device::SectorRange> sectorsOf(const device::SectorMap& map) {
    std::vector<device::SectorRange> sectors{map.sector1};
    if (map.sector2) {
        sectors.push_back(*map.sector2);
    }
    return sectors;
}

bool givesAny(const srec::LoadedImage& image, const device::SectorRange& sector) {
    return image.givenCountIn(addressesOf(sector)) > 0;
}

// Only a file that gives every byte of the block counts; a file that gives part of it is treated
// like one that gives none of it.
bool givesInformationBlock(const srec::LoadedImage& image) {
    return image.givenCountIn({device::kDeviceInfoBlockAddress, device::kDeviceInfoBlockLength}) ==
           device::kDeviceInfoBlockLength;
}

bool anyHolds(std::span<const device::SectorRange> sectors, std::uint32_t address) {
    return std::ranges::any_of(sectors,
                               [&](const device::SectorRange& sector) { return sector.holds(address); });
}

// Some bytes of the file: how many, and the lowest address among them.
struct SomeBytes {
    std::size_t count = 0;
    std::uint32_t first = 0;
};
// Walks every image address from the top down, so each match overwrites `first` and the last one
// written is the lowest. For example, given and wanted bytes at 0x200 and 0x100 give count 2 and
// first 0x100. When nothing matches, count and first both stay 0.
SomeBytes bytesWhere(const srec::LoadedImage& image, const std::function<bool(std::uint32_t)>& wanted) {
    SomeBytes bytes;
    // The post-decrement tests the old value and then lowers it, so the body sees
    // kFlashImageSize-1 down to 0 and the unsigned index never wraps.
    for (auto address = static_cast<std::uint32_t>(srec::kFlashImageSize); address-- > 0;) {
        if (image.given[address] && wanted(address)) {
            ++bytes.count;
            bytes.first = address;
        }
    }
    return bytes;
}

// The sectors' enum values as integers, joined by commas with no spaces, as the value of one -s
// option.
std::string sectorListText(std::span<const device::SectorRange> sectors) {
    std::string text;
    for (const device::SectorRange& sector : sectors) {
        text += std::string(text.empty() ? "" : ",") + std::to_string(static_cast<int>(sector.sector));
    }
    return text;
}

// The user's command with -s naming these sectors instead.
std::string withSectors(const WriteCheckRequest& request, std::span<const device::SectorRange> sectors) {
    // The old --sectors is dropped before the new one is added, so the suggested command never
    // carries two sector options.
    return request.words.without("--sectors")
        .withAfterCommand(optionWords("--sectors", "-s", sectorListText(sectors)))
        .text();
}

// A guard that refuses: what it found, and what to do instead (the safe ways first, --force last).
struct Refusal {
    std::string found;
    std::string instead;
    std::string forced;  // what --force does about it
};

// Counts the given bytes that no sector of the board holds. Any such byte refuses the write.
std::optional<Refusal> outsideTheBoard(const WriteCheckRequest& request) {
    const std::vector<device::SectorRange> boardSectors = sectorsOf(request.map);
    const SomeBytes outside =
        bytesWhere(request.image, [&](std::uint32_t address) { return !anyHolds(boardSectors, address); });
    if (outside.count == 0) {
        return std::nullopt;
    }
    // The range in the message runs from the last listed sector's start to sector1's end. With one
    // sector it is just sector1's span.
    const std::uint32_t lowest = boardSectors.back().start;
    return Refusal{
        std::to_string(outside.count) + " bytes of the file lie outside the board's sectors (" +
            hexAddress(lowest) + "-" + hexAddress(request.map.sector1.end() - 1) + "), the first at " +
            hexAddress(outside.first) +
            ": the file is made for a larger board, or it is not this board's file",
        "Check the file and the board (" +
            request.words.otherCommand("info", optionWords("--device", "-d", request.board)).text() +
            " shows its flash size); --force writes the part that fits",
        "only the part in the board's sectors is written: --force"};
}

// Refuses only when none of the chosen sectors has a given byte. It then suggests the board's
// sectors that do have data; when none has any, for example because all the data lies outside the
// board, only --force is offered.
std::optional<Refusal> noDataToWrite(const WriteCheckRequest& request) {
    if (std::ranges::any_of(request.sectors, [&](const device::SectorRange& sector) {
            return givesAny(request.image, sector);
        })) {
        return std::nullopt;
    }
    std::vector<device::SectorRange> withData;
    std::ranges::copy_if(sectorsOf(request.map), std::back_inserter(withData),
                         [&](const device::SectorRange& sector) { return givesAny(request.image, sector); });
    return Refusal{"the file has no data in the sectors to write: they would only be erased",
                   withData.empty()
                       ? "--force erases them anyway"
                       : "To write the sectors that the file has data in: " + withSectors(request, withData),
                   "erased anyway: --force"};
}

// Applies only when sector 1 is among the sectors to write. A write of sector 2 alone never
// reaches this refusal.
std::optional<Refusal> informationBlockLost(const WriteCheckRequest& request) {
    const bool sector1 = std::ranges::any_of(request.sectors, [](const device::SectorRange& sector) {
        return sector.sector == device::Sector::One;
    });
    if (!sector1 || givesInformationBlock(request.image)) {
        return std::nullopt;
    }
    std::string instead;
    std::vector<device::SectorRange> others;
    // The other chosen sectors that have data. The suggested command lists all of them, though the
    // text names only the first.
    std::ranges::copy_if(request.sectors, std::back_inserter(others), [&](const device::SectorRange& sector) {
        return sector.sector != device::Sector::One && givesAny(request.image, sector);
    });
    if (!others.empty()) {
        instead = "To write " + nameOf(others.front().sector) +
                  " alone and keep sector 1 as it is: " + withSectors(request, others) + ". ";
    }
    // The suggested read command: --device with the board, then --sectors 1 and --output
    // sector1.s19, in that order.
    std::vector<CommandWords::Word> readSector1 = optionWords("--device", "-d", request.board);
    for (const auto& words :
         {optionWords("--sectors", "-s", "1"), optionWords("--output", "-o", "sector1.s19")}) {
        readSector1.insert(readSector1.end(), words.begin(), words.end());
    }
    instead += "A file for sector 1 must carry the block (" +
               request.words.otherCommand("read", readSector1).text() +
               " saves the board's own); --force writes it anyway, and the board loses its product, "
               "version and flash size";
    return Refusal{"the file does not carry the " + std::to_string(device::kDeviceInfoBlockLength) +
                       "-byte information block at " + hexAddress(device::kDeviceInfoBlockAddress) +
                       ": writing sector 1 would erase the board's product, version and flash size",
                   instead, "written anyway: --force"};
}

}  // namespace

srec::AddressRange addressesOf(const device::SectorRange& sector) {
    return {sector.start, sector.size};
}

// `two` is false on a board without sector2. The result is nothing only when neither sector has a
// given byte, so write and verify always get at least one sector.
std::optional<SectorChoice> sectorsWithData(const device::SectorMap& map, const srec::LoadedImage& image) {
    SectorChoice choice;
    choice.one = givesAny(image, map.sector1);
    choice.two = map.sector2 && givesAny(image, *map.sector2);
    if (!choice.one && !choice.two) {
        return std::nullopt;
    }
    return choice;
}

WriteCheck checkWrite(const WriteCheckRequest& request) {
    WriteCheck check;
    // Bytes in a sector of the board that the user left out with -s: a choice, said and respected.
    const std::vector<device::SectorRange> boardSectors = sectorsOf(request.map);
    // This warning comes before the guards and is given with or without --force, since leaving
    // sectors out with -s is a choice.
    const SomeBytes unchosen = bytesWhere(request.image, [&](std::uint32_t address) {
        return anyHolds(boardSectors, address) && !anyHolds(request.sectors, address);
    });
    if (unchosen.count > 0) {
        check.warnings.push_back(std::to_string(unchosen.count) +
                                 " bytes of the file lie outside the sectors to write (the first at " +
                                 hexAddress(unchosen.first) + ") and are not written");
    }
    std::vector<Refusal> refusals;
    // Every guard runs, in this order. The order decides which advice the refusal ends with,
    // because only the first refusal's `instead` is used.
    for (const auto& guard : {outsideTheBoard, noDataToWrite, informationBlockLost}) {
        if (std::optional<Refusal> refusal = guard(request)) {
            refusals.push_back(*refusal);
        }
    }
    if (refusals.empty()) {
        return check;
    }
    // With --force each refusal becomes a warning that also says what --force does about it, and
    // `refusal` stays empty so the write goes ahead.
    if (request.force) {
        for (const Refusal& refusal : refusals) {
            check.warnings.push_back(refusal.found + " (" + refusal.forced + ")");
        }
        return check;
    }
    for (const Refusal& refusal : refusals) {
        // Every finding is listed, separated by "; ", followed by the advice of the first guard
        // that refused.
        check.refusal += (check.refusal.empty() ? "" : "; ") + refusal.found;
    }
    check.refusal += ". " + refusals.front().instead + ".";
    return check;
}

}  // namespace cli
