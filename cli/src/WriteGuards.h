// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <vector>

#include "device/Sectors.h"
#include "flash/WritePlan.h"
#include "srec/LoadedImage.h"

namespace cli {

// The device addresses of a sector, as the image files count them.
srec::AddressRange addressesOf(const device::SectorRange& sector);

// What the command line checks before it erases anything: the warnings to give, and the guard that
// refuses the write, if any (empty when it may go ahead). --force turns refusals into warnings.
struct WriteCheck {
    std::vector<std::string> warnings;
    std::string refusal;
};
WriteCheck checkWrite(std::span<const device::SectorRange> sectors, const srec::LoadedImage& image,
                      bool force);

// "sector 1 (E000h-EFFFh): erase, program 12 blocks (96 bytes); ..."
std::string describe(const flash::WritePlan& plan);

}  // namespace cli
