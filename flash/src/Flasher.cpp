// SPDX-License-Identifier: MIT
#include "flash/Flasher.h"

#include <algorithm>

namespace flash {

// Copies each block of each sector into image at the block's own address, so bytes outside the
// sectors keep whatever image held. A stop request is checked before each block; it ends with
// Interrupted and sends no phaseFailed event. A failed upload ends with Failed, and the event
// names that block's address. In both cases the sector gets no phaseEnded, and bytesRead counts
// only the blocks copied before it.
ReadOutcome Flasher::readSectors(std::span<const device::SectorRange> sectors, srec::FlashImage& image) {
    ReadOutcome outcome;
    for (const device::SectorRange& sector : sectors) {
        const Phase phase{PhaseKind::Read, sector};
        events_.phaseStarted(phase);
        for (std::uint16_t block = 0; block < sector.blockCount(); ++block) {
            const std::uint16_t address = sector.blockAddress(block);
            if (stopRequested()) {
                outcome.end = End::Interrupted;
                outcome.stoppedAt = StoppedAt{Step::Reading, sector.sector, address};
                return outcome;
            }
            events_.blockStarting(block);
            Block bytes{};
            if (!session_.upload(bytes, address)) {
                outcome.end = End::Failed;
                outcome.stoppedAt = StoppedAt{Step::Reading, sector.sector, address};
                events_.phaseFailed(phase, *outcome.stoppedAt, {});
                return outcome;
            }
            // Image index equals device address, so the image mirrors the flash layout.
            std::ranges::copy(bytes, image.begin() + address);
            outcome.bytesRead += bytes.size();
            events_.blockTransferred(address);
        }
        events_.phaseEnded(phase);
    }
    return outcome;
}

// Erases and then programs each planned sector in order, and ends the download with endDownload.
// When afterFailedErase is not Stop, a failed erase is skipped past. eraseSector has already added
// that sector to eraseFailed, the sector gets no programming, and the loop goes on with the next
// sector.
WriteOutcome Flasher::write(const WritePlan& plan, const srec::FlashImage& image) {
    WriteOutcome outcome;
    for (const SectorWrite& sector : plan.sectors) {
        const device::Sector which = sector.sector.sector;
        // A stop here breaks rather than returns, so the download is still ended with an abort.
        if (stopRequested()) {
            outcome.end = End::Interrupted;
            outcome.stoppedAt = StoppedAt{Step::Erasing, which, std::nullopt};
            break;
        }
        switch (eraseSector(sector.sector, outcome)) {
            case EraseEnd::NotIdle:
                outcome.end = End::Failed;
                outcome.stoppedAt = StoppedAt{Step::GettingIdle, which, std::nullopt};
                return outcome;
            case EraseEnd::Failed:
                if (plan.afterFailedErase == AfterFailedErase::Stop) {
                    outcome.end = End::Failed;
                    outcome.stoppedAt = StoppedAt{Step::Erasing, which, std::nullopt};
                    return outcome;
                }
                continue;
            case EraseEnd::Erased:
                outcome.erased.push_back(which);
                break;
        }
        // programSector returns false both after a stop and after a failed block. Only a Failed
        // end returns at once, without endDownload. An interruption breaks out, so the abort still
        // runs.
        if (!programSector(sector, image, plan.sequence, outcome)) {
            if (outcome.end == End::Failed) {
                return outcome;
            }
            break;
        }
    }
    // An Interrupted outcome keeps its end even if the abort fails, because endDownload only
    // changes a Completed one.
    endDownload(outcome);
    return outcome;
}

// Erases only, with no programming and no closing abort. Unlike write, the first failed erase
// always ends the run.
WriteOutcome Flasher::erase(std::span<const device::SectorRange> sectors) {
    WriteOutcome outcome;
    for (const device::SectorRange& sector : sectors) {
        if (stopRequested()) {
            outcome.end = End::Interrupted;
            outcome.stoppedAt = StoppedAt{Step::Erasing, sector.sector, std::nullopt};
            return outcome;
        }
        switch (eraseSector(sector, outcome)) {
            case EraseEnd::Erased:
                outcome.erased.push_back(sector.sector);
                break;
            case EraseEnd::NotIdle:
                outcome.end = End::Failed;
                outcome.stoppedAt = StoppedAt{Step::GettingIdle, sector.sector, std::nullopt};
                return outcome;
            case EraseEnd::Failed:
                outcome.end = End::Failed;
                outcome.stoppedAt = StoppedAt{Step::Erasing, sector.sector, std::nullopt};
                return outcome;
        }
    }
    return outcome;
}

// Each erase first brings the device to idle, and the two failures return different values so
// callers can report GettingIdle or Erasing. The sector is appended to eraseFailed before
// phaseFailed, so that event's list already includes it. On an idle failure the list holds only
// earlier sectors.
Flasher::EraseEnd Flasher::eraseSector(const device::SectorRange& sector, WriteOutcome& outcome) {
    const Phase phase{PhaseKind::Erase, sector};
    events_.phaseStarted(phase);
    if (!session_.EnterIdleState()) {
        events_.phaseFailed(phase, {Step::GettingIdle, sector.sector, std::nullopt}, outcome.eraseFailed);
        return EraseEnd::NotIdle;
    }
    // The Sector value itself is passed as the sector number byte.
    if (!primitives_.EraseSector(static_cast<std::uint8_t>(sector.sector))) {
        outcome.eraseFailed.push_back(sector.sector);
        events_.phaseFailed(phase, {Step::Erasing, sector.sector, std::nullopt}, outcome.eraseFailed);
        return EraseEnd::Failed;
    }
    events_.phaseEnded(phase);
    return EraseEnd::Erased;
}

// Visits every block address of the sector, not only the planned ones, so blockStarting fires for
// blank blocks too. sector.blocks must list addresses in the order blockAddress yields them. next
// advances only on a match, so a listed address met out of that order is never programmed.
bool Flasher::programSector(const SectorWrite& sector, const srec::FlashImage& image, Sequence sequence,
                            WriteOutcome& outcome) {
    const Phase phase{PhaseKind::Program, sector.sector};
    events_.phaseStarted(phase);
    // The erase ended on a status read that showed dfuIDLE with status OK, and each block ends on one
    // that shows dfuDNLOAD-IDLE: in the lean sequence the device is known to be ready for the next.
    const auto readiness =
        sequence == Sequence::Lean ? FlashPrimitives::Readiness::Known : FlashPrimitives::Readiness::Check;
    auto next = sector.blocks.begin();
    for (std::uint16_t block = 0; block < sector.sector.blockCount(); ++block) {
        const std::uint16_t address = sector.sector.blockAddress(block);
        if (stopRequested()) {
            outcome.end = End::Interrupted;
            outcome.stoppedAt = StoppedAt{Step::Programming, sector.sector.sector, address};
            return false;
        }
        events_.blockStarting(block);
        // Example: with blocks {A1, A3}, the block at A0 sees next at A1, finds no match and
        // skips; A1 matches, is programmed, and next moves to A3.
        if (next == sector.blocks.end() || *next != address) {
            continue;  // blank
        }
        ++next;
        Block data;
        std::copy_n(image.begin() + address, data.size(), data.begin());
        if (!primitives_.ProgramBlock(data, address, readiness)) {
            outcome.end = End::Failed;
            outcome.stoppedAt = StoppedAt{Step::Programming, sector.sector.sector, address};
            events_.phaseFailed(phase, *outcome.stoppedAt, {});
            return false;
        }
        outcome.bytesProgrammed += data.size();
        // After a later failure this still names the last block that succeeded, which is the block
        // before the address in stoppedAt.
        outcome.lastBlockProgrammed = address;
        events_.blockTransferred(address);
    }
    events_.phaseEnded(phase);
    return true;
}

// Short-circuiting skips the abort when the session is closed. A failed abort marks only a
// Completed outcome as Failed, at EndingDownload with Sector::One and no address.
void Flasher::endDownload(WriteOutcome& outcome) {
    if (session_.isOpen() && !session_.abort() && outcome.end == End::Completed) {
        outcome.end = End::Failed;
        outcome.stoppedAt = StoppedAt{Step::EndingDownload, device::Sector::One, std::nullopt};
    }
}

}  // namespace flash
