// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "Output.h"
#include "flash/FlashEvents.h"

namespace cli {

// The command line's face of the engine for one board: the engine's phases and blocks become the
// board's progress line (or JSON progress events). Failures are not shown as they happen: the job's
// outcome carries them to the board's result.
class BoardReporter final : public flash::FlashEvents {
  public:
    BoardReporter(Output& output, std::size_t slot) : output_(output), slot_(slot) {}

    // The whole command's work, counted from 0: the bytes it programs and reads, or for an erase alone
    // the sectors it erases. Every progress of the board counts towards this one total.
    void planWork(std::uint64_t total, ProgressUnit unit);
    // The verb for the phases that read from here on ("reading", "verifying").
    void setReadVerb(std::string verb) { readVerb_ = std::move(verb); }
    // A step of the command's own before its work, shown on a terminal only: "reading information".
    void show(const std::string& phase) { output_.progress(slot_, {phase, 0, 0, ProgressUnit::Bytes}); }

    void failed(const device::Failure& /*failure*/) override {}
    void closeFailed(const dfu::Result& /*close*/) override {}
    void phaseStarted(const flash::Phase& phase) override;
    void blockTransferred(std::uint16_t address) override;

  private:
    Output& output_;
    std::size_t slot_;
    std::string readVerb_ = "reading";
    std::string phase_;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    ProgressUnit unit_ = ProgressUnit::Bytes;
};

}  // namespace cli
