// SPDX-License-Identifier: MIT
#include "flash/Verify.h"

namespace flash {

// Compares the images byte by byte over each sector's range. It keeps the address and both bytes
// of the first difference only, counts every difference, and adds each full sector size to
// bytesCompared. firstAddress, expected and actual mean something only when differing is nonzero.
VerifyOutcome compareSectors(std::span<const device::SectorRange> sectors, const srec::FlashImage& read,
                             const srec::FlashImage& expected) {
    VerifyOutcome outcome;
    for (const device::SectorRange& sector : sectors) {
        for (std::uint32_t address = sector.start; address < sector.end(); ++address) {
            if (read[address] != expected[address]) {
                if (outcome.differing == 0) {
                    outcome.firstAddress = static_cast<std::uint16_t>(address);
                    outcome.expected = expected[address];
                    outcome.actual = read[address];
                }
                ++outcome.differing;
            }
        }
        outcome.bytesCompared += sector.size;
    }
    return outcome;
}

}  // namespace flash
