// SPDX-License-Identifier: MIT
#include "flash/WriteOperation.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "device/Reporting.h"
#include "flash/OperationScope.h"
#include "flash/SectorPhase.h"
#include "srec/S19Reader.h"

namespace flash {

using device::Sector;

namespace {

// What the message lines say in each phase of a sector.
struct PhaseTexts {
    const char* erasing;
    const char* idleFailure;
    const char* eraseFailure;
    const char* writing;
    const char* programmingFailure;
    const char* notWritten;
};

const PhaseTexts& textsOf(Sector sector) {
    static const PhaseTexts sector1{"Erasing Sector 1...",           "(erasing sector 1 aborted)",
                                    "Error: Cannot erase Sector 1.", "Writing Sector 1...",
                                    "(writing sector 1 aborted)",    "(sector 1 not written)"};
    static const PhaseTexts sector2{"Erasing Sector 2...",           "(erasing sector 2 aborted)",
                                    "Error: Cannot erase Sector 2.", "Writing Sector 2...",
                                    "(writing sector 2 aborted)",    "(sector 2 not written)"};
    return sector == Sector::One ? sector1 : sector2;
}

std::string programmingFailedAt(std::uint16_t address) {
    char line[sizeof "Error: Programmation failed at @FFFFh."];
    std::snprintf(line, sizeof line, "Error: Programmation failed at @%04Xh.",
                  static_cast<unsigned>(address));
    return line;
}

// The reader's format faults, each in a modal error box.
class ErrorBoxFaults final : public srec::FaultReporter {
  public:
    explicit ErrorBoxFaults(device::WindowPort& window) : window_(window) {}
    void showFault(const std::string& message) override { window_.showErrorBox(message); }

  private:
    device::WindowPort& window_;
};

}  // namespace

void WriteOperation::BtnWriteClick() {
    if (!sectorTickedOrSaySo(window_)) {
        return;
    }
    OperationScope scope(devices_, session_);
    if (!scope.openSelectedDevice()) {
        return;
    }
    std::optional<std::string> fileName = window_.runOpenDialog();
    if (!fileName) {
        device::showMessages(window_, "Error: Cannot open the S19 file.");
        return;
    }
    auto image = std::make_unique<srec::FlashImage>();
    ErrorBoxFaults faults(window_);
    if (!srec::ReadS19File(*image, *fileName, faults)) {
        device::showMessages(window_, "Error: Cannot read the S19 file.");
        return;
    }
    // A sector whose erase failed is left erased or partly erased and holds none of the file: the
    // other sector is still written, but the Write must not end on that sector's "OK !".
    std::optional<Sector> notWritten;
    for (Sector sector : {Sector::One, Sector::Two}) {
        if (!window_.sectorTicked(sector)) {
            continue;
        }
        PhaseEnd end = writeSector(phaseOf(sector, state_), *image);
        if (end == PhaseEnd::Abandoned) {
            return;
        }
        if (end == PhaseEnd::EraseFailed) {
            notWritten = sector;
        }
    }
    // USB DFU 1.0: an abort leads from dfuDNLOAD-IDLE back to dfuIDLE and ends the download sequence.
    if (session_.isOpen() && !session_.abort()) {
        return;
    }
    if (notWritten) {
        device::showMessages(window_, textsOf(*notWritten).eraseFailure, textsOf(*notWritten).notWritten);
    }
}

WriteOperation::PhaseEnd WriteOperation::writeSector(const SectorPhase& phase,
                                                     const srec::FlashImage& image) {
    const PhaseTexts& texts = textsOf(phase.sector);
    device::showMessages(window_, texts.erasing);
    if (!session_.EnterIdleState()) {
        device::showMessages(window_, "Error: Cannot go in DFU_IDLE state.", texts.idleFailure);
        return PhaseEnd::Abandoned;
    }
    if (!primitives_.EraseSector(static_cast<std::uint8_t>(phase.sector))) {
        device::showMessages(window_, texts.eraseFailure);
        return PhaseEnd::EraseFailed;
    }
    device::finishPhase(window_, clock_);

    device::showMessages(window_, texts.writing);
    bool complete = forEachBlock(window_, phase, [&](std::uint16_t address) {
        Block block;
        std::copy_n(image.begin() + address, block.size(), block.begin());
        // A blank block costs no request: the erase has left it blank already.
        if (std::ranges::all_of(block, [](std::uint8_t byte) { return byte == 0xFF; })) {
            return true;
        }
        if (!primitives_.ProgramBlock(block, address)) {
            device::showMessages(window_, programmingFailedAt(address), texts.programmingFailure);
            return false;
        }
        return true;
    });
    if (!complete) {
        return PhaseEnd::Abandoned;
    }
    window_.setProgressPosition(0);
    device::finishPhase(window_, clock_);
    return PhaseEnd::Written;
}

}  // namespace flash
