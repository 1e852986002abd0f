// SPDX-License-Identifier: MIT
#include "logic/WindowReporter.h"

#include <cstdio>

namespace logic {
namespace {

using flash::PhaseKind;

std::string sectorNumber(device::Sector sector) {
    // Prints the enumerator's underlying integer.
    return std::to_string(static_cast<int>(sector));
}

// "Erasing Sector 1...", "Writing Sector 2...", "Reading Sector 1..."
std::string phaseText(const flash::Phase& phase) {
    // Any kind other than Erase or Program reads "Reading".
    const char* verb = phase.kind == PhaseKind::Erase     ? "Erasing"
                       : phase.kind == PhaseKind::Program ? "Writing"
                                                          : "Reading";
    return std::string(verb) + " Sector " + sectorNumber(phase.sector.sector) + "...";
}

std::string programmingFailedAt(std::uint16_t address) {
    // The buffer is sized from the widest text; %04X pads, so 0x800 gives "@0800h".
    char line[sizeof "Error: Programmation failed at @FFFFh."];
    std::snprintf(line, sizeof line, "Error: Programmation failed at @%04Xh.",
                  static_cast<unsigned>(address));
    return line;
}

bool mustStayVisible(const device::Failure& failure) {
    // Only an unreasonable wait or a gone device is kept as the cause that later summary lines
    // repeat.
    return std::holds_alternative<device::UnreasonableWait>(failure) || device::isDeviceGone(failure);
}

}  // namespace

void WindowReporter::beginOperation() {
    cause_.reset();
    closeSpokeLast_ = false;
}

void WindowReporter::showOperationLines(const Lines& lines) {
    // While a close failure was the last thing shown, summary lines are dropped so that failure
    // stays on screen.
    if (!closeSpokeLast_) {
        showMessages(window_, lines);
    }
}

void WindowReporter::showWriteEnd(const flash::WriteOutcome& outcome) {
    // Only a job that completed with failed erases gets lines here. The last failed sector is
    // named unless a kept cause supplies the first line.
    if (outcome.end == flash::End::Completed && !outcome.eraseFailed.empty()) {
        const std::string sector = sectorNumber(outcome.eraseFailed.back());
        showOperationLines({causeLine().value_or("Error: Cannot erase Sector " + sector + "."),
                            notWrittenLine(outcome.eraseFailed)});
    }
}

void WindowReporter::failed(const device::Failure& failure) {
    // Only the first failure that must stay visible is kept; later ones never replace it. Every
    // failure still shows its own lines and lets summaries through again.
    if (!cause_ && mustStayVisible(failure)) {
        cause_ = failure;
    }
    showMessages(window_, linesOf(failure));
    closeSpokeLast_ = false;
}

void WindowReporter::closeFailed(const dfu::Result& close) {
    showMessages(window_, failedCallLines(close));
    // Blocks summary lines until another failure or phase start resets this flag.
    closeSpokeLast_ = true;
}

void WindowReporter::phaseStarted(const flash::Phase& phase) {
    showMessages(window_, phaseText(phase));
    closeSpokeLast_ = false;
    // Erase phases have no progress bar; other phases get a maximum of their sector's block count.
    if (phase.kind != PhaseKind::Erase) {
        window_.setProgressMax(phase.sector.blockCount());
    }
}

void WindowReporter::phaseEnded(const flash::Phase& phase) {
    if (phase.kind != PhaseKind::Erase) {
        window_.setProgressPosition(0);
    }
    finishPhase(window_, clock_);
}

void WindowReporter::phaseFailed(const flash::Phase& phase, const flash::StoppedAt& where,
                                 std::span<const device::Sector> eraseFailed) {
    const std::string sector = sectorNumber(phase.sector.sector);
    switch (where.step) {
        case flash::Step::GettingIdle: {
            // Adds the current sector to the earlier failed erases. For example, a failed erase of
            // sector 1 plus a phase on sector 2 gives {One, Two}, shown as "(sectors 1 and 2 not
            // written)".
            if (causeLine() && !eraseFailed.empty()) {
                std::vector<device::Sector> lost(eraseFailed.begin(), eraseFailed.end());
                lost.push_back(phase.sector.sector);
                showOperationLines({*causeLine(), notWrittenLine(lost)});
            } else {
                showOperationLines({causeLine().value_or("Error: Cannot go in DFU_IDLE state."),
                                    "(erasing sector " + sector + " aborted)"});
            }
            break;
        }
        case flash::Step::Erasing:
            if (causeLine()) {
                showOperationLines({*causeLine(), notWrittenLine(eraseFailed)});
            } else {
                // The empty second line clears whatever the second line showed before.
                showOperationLines({"Error: Cannot erase Sector " + sector + ".", ""});
            }
            break;
        case flash::Step::Programming:
            // A missing address prints as "@0000h".
            showOperationLines({causeLine().value_or(programmingFailedAt(where.address.value_or(0))),
                                "(writing sector " + sector + " aborted)"});
            break;
        case flash::Step::Opening:
        case flash::Step::ReadingInformation:
        case flash::Step::Reading:
        case flash::Step::EndingDownload:
            break;  // the failed request's own lines are the last word
    }
}

void WindowReporter::blockStarting(std::uint16_t block) {
    // Repaints first, then moves to block + 1, so starting block 0 shows a position of 1.
    window_.Update();
    window_.setProgressPosition(block + 1);
}

// With a kept call failure, the result is the code and "device unplugged", for example "Error
// #0000001Fh: device unplugged."; other causes give the first line of linesOf().
std::optional<std::string> WindowReporter::causeLine() const {
    if (!cause_) {
        return std::nullopt;
    }
    if (const auto* call = std::get_if<device::CallFailed>(&*cause_)) {
        return errorCodeLine(call->result.code) + ": device unplugged.";
    }
    return linesOf(*cause_).line1;
}

std::string WindowReporter::notWrittenLine(std::span<const device::Sector> sectors) {
    // Only a single sector is named; any other count gives the line for both sectors.
    if (sectors.size() == 1) {
        return "(sector " + sectorNumber(sectors.front()) + " not written)";
    }
    return "(sectors 1 and 2 not written)";
}

}  // namespace logic
