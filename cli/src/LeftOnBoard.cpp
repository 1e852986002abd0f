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

bool stoppedProgramming(const flash::WriteOutcome& outcome, device::Sector sector) {
    return outcome.stoppedAt && outcome.stoppedAt->step == flash::Step::Programming &&
           outcome.stoppedAt->sector == sector;
}

// One past the last byte that the write programmed in this sector; nothing when it programmed none.
std::optional<std::uint32_t> programmedEnd(const flash::WriteOutcome& outcome, device::Sector sector) {
    const std::optional<std::uint16_t>& last = outcome.lastBlockProgrammed;
    if (!last || !holds(sector, *last)) {
        return std::nullopt;
    }
    return std::uint32_t{*last} + device::kBlockSize;
}

// The state of one sector that a write erased: written in full, or programmed as far as it got.
std::string writtenState(const flash::WriteOutcome& outcome, device::Sector sector) {
    if (!stoppedProgramming(outcome, sector)) {
        return nameOf(sector) + " is written in full";
    }
    const std::optional<std::uint32_t> end = programmedEnd(outcome, sector);
    if (!end) {
        return nameOf(sector) + " is erased and none of its blocks is programmed";
    }
    return nameOf(sector) + " is erased and programmed up to " + hexAddress(*end - 1);
}

// Whether a write stopped in sector 1 before it programmed the information block there (8 bytes, as
// long as a block).
bool lostInformationBlock(const flash::WriteOutcome& outcome) {
    const std::optional<std::uint32_t> end = programmedEnd(outcome, device::Sector::One);
    return stoppedProgramming(outcome, device::Sector::One) &&
           end.value_or(0) < std::uint32_t{device::kDeviceInfoBlockAddress} + device::kBlockSize;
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
                  (writes ? writtenState(outcome, sector) : nameOf(sector) + " is erased");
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
