// SPDX-License-Identifier: MIT
#include "BoardReporter.h"

#include "SectorChoice.h"
#include "device/LoaderFacts.h"

namespace cli {

void BoardReporter::planWork(std::uint64_t total, ProgressUnit unit) {
    done_ = 0;
    total_ = total;
    unit_ = unit;
}

void BoardReporter::phaseStarted(const flash::Phase& phase) {
    // Erase and program phases have fixed verbs; every other kind of phase uses the verb that
    // setReadVerb last set.
    const char* verb = phase.kind == flash::PhaseKind::Erase     ? "erasing"
                       : phase.kind == flash::PhaseKind::Program ? "programming"
                                                                 : readVerb_.c_str();
    // When counting sectors, each phase is one erase, so a phase that starts after another means
    // one more sector is done: erasing 1 then 2 reports 0 of 2, then 1 of 2.
    if (unit_ == ProgressUnit::Sectors && !phase_.empty()) {
        ++done_;  // the erase before this one has ended
    }
    phase_ = std::string(verb) + " " + nameOf(phase.sector.sector);
    output_.progress(slot_, {phase_, done_, total_, unit_});
}

void BoardReporter::blockTransferred(std::uint16_t /*address*/) {
    if (unit_ == ProgressUnit::Bytes) {
        // Each block counts a full kBlockSize, whatever its address.
        done_ += device::kBlockSize;
        output_.progress(slot_, {phase_, done_, total_, unit_});
    }
}

}  // namespace cli
