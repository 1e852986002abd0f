// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "flash/FlashEvents.h"
#include "flash/Flasher.h"
#include "logic/Reporting.h"
#include "logic/WindowPort.h"
#include "platform/Clock.h"

namespace logic {

// The window's face of the engine: it turns the engine's events into the two message lines, the
// progress bar, the repaints and the pauses that the window shows, and holds every text of the Read and
// the Write. The last writer of the lines wins, with two exceptions that keep what the user must know:
// a close that failed stays the last word over the lines its operation would show after it, and where
// the device asked for an unreasonable wait or was unplugged, the operation's first line names that
// cause and its second line what it cost.
class WindowReporter final : public flash::FlashEvents {
  public:
    WindowReporter(WindowPort& window, platform::Clock& clock) : window_(window), clock_(clock) {}

    // Starts the account of one operation: no cause, nothing lost yet.
    void beginOperation();
    // The operation's own lines after its steps, unless a close that failed has spoken since.
    void showOperationLines(const Lines& lines);
    // The lines of a device that did not get to dfuIDLE before a read.
    void showNotIdle() { showOperationLines({"Error: Cannot go in DFU_IDLE state.", ""}); }
    // The Write's last lines: the sectors that it could not write, if any.
    void showWriteEnd(const flash::WriteOutcome& outcome);
    // Whether the lines on the screen are those of a close that failed.
    bool closeSpokeLast() const { return closeSpokeLast_; }

    // device::SessionEvents
    void failed(const device::Failure& failure) override;
    void closeFailed(const dfu::Result& close) override;

    // flash::FlashEvents
    void phaseStarted(const flash::Phase& phase) override;
    void phaseEnded(const flash::Phase& phase) override;
    void phaseFailed(const flash::Phase& phase, const flash::StoppedAt& where,
                     std::span<const device::Sector> eraseFailed) override;
    void eraseWaitStarted(int steps) override { window_.setProgressMax(steps); }
    void eraseWaitStepStarting() override { window_.Update(); }
    void eraseWaitStepDone(int step) override { window_.setProgressPosition(step); }
    void eraseWaitEnded() override { window_.setProgressPosition(0); }
    void blockStarting(std::uint16_t block) override;

  private:
    // Line 1 for a cause that must stay visible, if this operation met one.
    std::optional<std::string> causeLine() const;
    // "(sector 1 not written)", "(sectors 1 and 2 not written)"
    static std::string notWrittenLine(std::span<const device::Sector> sectors);

    WindowPort& window_;
    platform::Clock& clock_;
    std::optional<device::Failure> cause_;
    bool closeSpokeLast_ = false;
};

}  // namespace logic
