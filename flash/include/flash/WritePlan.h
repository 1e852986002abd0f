// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "device/Sectors.h"
#include "srec/FlashImage.h"

namespace flash {

// Whether the block at this address of the image is blank (all 0xFF): the erase leaves it so already,
// so writing it costs no request.
bool isBlankBlock(const srec::FlashImage& image, std::uint16_t address);

// Which requests a write makes. Full: a status read before every block download, as the window has
// always done. Lean: no status read where the last one already showed the device ready (dfuIDLE or
// dfuDNLOAD-IDLE with status OK) and nothing was sent since; one round trip fewer per block, for a host
// that is the only one holding the device.
enum class Sequence { Full, Lean };

// What a write does when a sector's erase fails: go on with the next sector (the window's way, which
// reports the sector as not written), or stop there.
enum class AfterFailedErase { GoOn, Stop };

// One sector to write: erased whole, then every block of it that holds data programmed.
struct SectorWrite {
    device::SectorRange sector;
    std::vector<std::uint16_t> blocks;  // the device address of every block to program, ascending
};

// A write as a value: the sectors in the order they are written, the blocks to program in each, and how
// the requests are made.
struct WritePlan {
    std::vector<SectorWrite> sectors;
    Sequence sequence = Sequence::Full;
    AfterFailedErase afterFailedErase = AfterFailedErase::GoOn;

    std::size_t blockCount() const;
    std::size_t byteCount() const;
};

// The plan that writes the image into these sectors, in the given order: every block that is not blank.
WritePlan planWrite(std::span<const device::SectorRange> sectors, const srec::FlashImage& image);

}  // namespace flash
