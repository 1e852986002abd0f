// SPDX-License-Identifier: MIT
#include "LeftOnBoard.h"

#include "Hex.h"
#include "SectorChoice.h"
#include "device/LoaderFacts.h"

namespace cli {
namespace {

bool holds(device::Sector sector, std::uint16_t address) {
    return (address >= device::kSector1Start) == (sector == device::Sector::One);
}

// The state of one sector that a write erased: written in full, or programmed as far as it got.
std::string writtenState(device::Sector sector, const flash::WriteOutcome& outcome) {
    const bool stoppedInIt = outcome.stoppedAt && outcome.stoppedAt->step == flash::Step::Programming &&
                             outcome.stoppedAt->sector == sector;
    if (!stoppedInIt) {
        return nameOf(sector) + " is written in full";
    }
    const std::optional<std::uint16_t>& last = outcome.lastBlockProgrammed;
    if (!last || !holds(sector, *last)) {
        return nameOf(sector) + " is erased and none of its blocks is programmed";
    }
    return nameOf(sector) + " is erased and programmed up to " + hexAddress(*last + device::kBlockSize - 1u);
}

// Whether a write stopped before it programmed the information block that sector 1 carries.
bool lostInformationBlock(const flash::WriteOutcome& outcome) {
    const bool stoppedInSector1 = outcome.stoppedAt && outcome.stoppedAt->step == flash::Step::Programming &&
                                  outcome.stoppedAt->sector == device::Sector::One;
    const std::optional<std::uint16_t>& last = outcome.lastBlockProgrammed;
    const auto informationEnd = static_cast<std::uint16_t>(device::kDeviceInfoBlockAddress + 7u);
    return stoppedInSector1 && (!last || !holds(device::Sector::One, *last) || *last + 7u < informationEnd);
}

std::string capitalised(std::string text) {
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    }
    return text;
}

}  // namespace

std::string describeLeftOnBoard(const flash::WriteOutcome& outcome, bool writes) {
    std::string states;
    for (const device::Sector sector : outcome.erased) {
        states += (states.empty() ? "" : "; ") +
                  (writes ? writtenState(sector, outcome) : nameOf(sector) + " is erased");
    }
    for (const device::Sector sector : outcome.eraseFailed) {
        states += (states.empty() ? "" : "; ") + nameOf(sector) + " may be partly erased";
    }
    if (states.empty()) {
        return "Nothing was erased.";
    }
    std::string text = capitalised(states) + ".";
    if (writes && lostInformationBlock(outcome)) {
        text += " The information block at " + hexAddress(device::kDeviceInfoBlockAddress) +
                " is erased with sector 1: until it is written again, the board reports no product, version "
                "or flash size.";
    }
    if (writes) {
        text += " Write the file again.";
    }
    return text;
}

}  // namespace cli
