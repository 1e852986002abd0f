// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Output.h"
#include "flash/FlashEvents.h"

namespace cli {

// The command line's face of the engine for one board: the engine's phases and blocks become the
// board's progress line (or JSON progress events), and its failures are kept for the board's result.
class BoardReporter final : public flash::FlashEvents {
  public:
    BoardReporter(Output& output, std::size_t slot) : output_(output), slot_(slot) {}

    // The work that comes next: the verb for the phases that read ("reading", "verifying") and how many
    // bytes it moves in all; its progress counts from 0.
    void beginWork(std::string readVerb, std::uint64_t totalBytes);
    // A phase of the command's own, without bytes: "reading information", "done".
    void show(const std::string& phase) { output_.progress(slot_, phase, 0, 0); }

    // The first failure of the job, and a close that failed.
    const std::optional<device::Failure>& failure() const { return failure_; }
    const std::optional<dfu::Result>& closeFailure() const { return closeFailure_; }

    void failed(const device::Failure& failure) override;
    void closeFailed(const dfu::Result& close) override;
    void phaseStarted(const flash::Phase& phase) override;
    void blockTransferred(std::uint16_t address) override;

  private:
    Output& output_;
    std::size_t slot_;
    std::string readVerb_ = "reading";
    std::string phase_;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    std::optional<device::Failure> failure_;
    std::optional<dfu::Result> closeFailure_;
};

}  // namespace cli
