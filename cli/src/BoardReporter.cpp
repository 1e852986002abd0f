// SPDX-License-Identifier: MIT
#include "BoardReporter.h"

#include "SectorChoice.h"
#include "device/LoaderFacts.h"

namespace cli {

void BoardReporter::beginWork(std::string readVerb, std::uint64_t totalBytes) {
    readVerb_ = std::move(readVerb);
    done_ = 0;
    total_ = totalBytes;
}

void BoardReporter::failed(const device::Failure& failure) {
    if (!failure_) {
        failure_ = failure;
    }
}

void BoardReporter::closeFailed(const dfu::Result& close) {
    if (!closeFailure_) {
        closeFailure_ = close;
    }
}

void BoardReporter::phaseStarted(const flash::Phase& phase) {
    const char* verb = phase.kind == flash::PhaseKind::Erase     ? "erasing"
                       : phase.kind == flash::PhaseKind::Program ? "programming"
                                                                 : readVerb_.c_str();
    phase_ = std::string(verb) + " " + nameOf(phase.sector.sector);
    output_.progress(slot_, phase_, done_, total_);
}

void BoardReporter::blockTransferred(std::uint16_t /*address*/) {
    done_ += device::kBlockSize;
    output_.progress(slot_, phase_, done_, total_);
}

}  // namespace cli
