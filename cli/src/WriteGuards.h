// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CommandWords.h"
#include "SectorChoice.h"
#include "device/Sectors.h"
#include "srec/LoadedImage.h"

namespace cli {

// The device addresses of a sector, as the image files count them.
srec::AddressRange addressesOf(const device::SectorRange& sector);

// The sectors of the board that the file has data in: what write and verify work on without -s. Nothing
// when the file has data in none of them.
std::optional<SectorChoice> sectorsWithData(const device::SectorMap& map, const srec::LoadedImage& image);

// What a write is checked against before anything is erased.
struct WriteCheckRequest {
    const device::SectorMap& map;                  // the board's sectors
    std::span<const device::SectorRange> sectors;  // the sectors to write
    const srec::LoadedImage& image;
    bool force = false;
    // The user's command line and the board, for the commands that a refusal suggests.
    const CommandWords& words;
    const std::string& board;
};

// The warnings to give, and the guard that refuses the write with what to do instead (empty when it may
// go ahead). --force turns refusals into warnings.
struct WriteCheck {
    std::vector<std::string> warnings;
    std::string refusal;
};
WriteCheck checkWrite(const WriteCheckRequest& request);

}  // namespace cli
