// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RequestStats.h"
#include "cli/ExitCode.h"
#include "device/Sectors.h"
#include "dfu/Calls.h"
#include "flash/Verify.h"
#include "flash/WritePlan.h"

namespace cli {

// The outcome of a board whose work a stop request ended at a safe point.
inline constexpr const char* kInterrupted = "interrupted";

// The commands that run on boards.
enum class Command { Info, Read, Write, Verify, Erase };
const char* commandName(Command command);

// What the board says about itself (info).
struct BoardInformation {
    std::string product;
    std::string version;
    std::string flashSize;  // as the board reports it: "16kb"
    device::SectorMap sectors;
};

// How one board's command ended, and what it cost.
struct BoardResult {
    std::string board;
    Command command = Command::Info;
    ExitCode exitCode = ExitCode::Done;
    // "done", "planned" (--dry-run), "refused" (a guard), "failed", "unavailable", "verify-mismatch",
    // "interrupted"
    std::string outcome = "done";
    std::string message;  // empty when done; otherwise what failed and what to do
    std::optional<dfu::Result> failedCall;
    std::optional<std::uint16_t> failedAddress;  // where it failed, or where a stop request ended it
    std::vector<device::Sector> erased;          // the sectors that the command erased, in order
    std::optional<std::uint16_t> lastBlockProgrammed;
    // The station's: every byte of the board's serial number was programmed.
    bool serialWritten = false;

    // What the command worked on: the file (written or compared; saved by read), the sectors in the
    // order of the work, and for write and verify without -s the board's sectors that were left as they
    // were because the file has no data in them.
    std::string file;
    std::vector<device::Sector> sectors;
    std::vector<device::Sector> leftAsTheyWere;
    // SHA-256 of the sectors' bytes as the file gives them (FFh where it gives none), from the lowest
    // address up: what the board should hold there (write, verify).
    std::optional<std::string> imageDigest;
    std::string usbSerial;  // the board's USB serial number string; empty without one

    std::uint64_t bytes = 0;  // flash bytes programmed plus flash bytes read (information excluded)
    double seconds = 0;
    std::array<std::uint64_t, dfu::kCallCount> requests{};
    RoundTrips roundTrips;
    double announcedPollMs = 0;
    double waitedMs = 0;

    std::optional<flash::VerifyOutcome> verify;
    std::optional<BoardInformation> information;
    std::optional<flash::WritePlan> plan;  // write: what it erases and programs

    double kibPerSecond() const { return seconds > 0 ? static_cast<double>(bytes) / 1024.0 / seconds : 0; }
};

}  // namespace cli
