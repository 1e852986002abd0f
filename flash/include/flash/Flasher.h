// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "device/DeviceSession.h"
#include "device/Sectors.h"
#include "flash/FlashEvents.h"
#include "flash/FlashPrimitives.h"
#include "flash/WritePlan.h"
#include "platform/Clock.h"
#include "srec/FlashImage.h"

namespace flash {

// How an operation ended: it did all it was asked, a step failed (told through the events as it
// happened), it was asked to stop and stopped at a safe point, or the face ended its job before the work.
enum class End { Completed, Failed, Interrupted, Cancelled };

// Whether an operation stopped at this step.
inline bool stoppedAt(const std::optional<StoppedAt>& where, Step step) {
    return where && where->step == step;
}

struct ReadOutcome {
    End end = End::Completed;
    std::optional<StoppedAt> stoppedAt;
    std::optional<device::Failure> cause;  // a job's first failure, when it failed
    std::uint64_t bytesRead = 0;
};

struct WriteOutcome {
    End end = End::Completed;
    std::optional<StoppedAt> stoppedAt;
    std::optional<device::Failure> cause;     // a job's first failure, when it failed
    std::vector<device::Sector> erased;       // erased whole, in order
    std::vector<device::Sector> eraseFailed;  // whose erase failed: not written
    std::uint64_t bytesProgrammed = 0;
    std::optional<std::uint16_t> lastBlockProgrammed;
};

// The flash operations on the open device, written once for every face: reading sectors, writing a plan
// (getting idle, erasing and programming each sector, and the abort that ends the download sequence),
// and erasing. They report through the events as they go and return what happened as a value; the
// device stays open for the caller to close, unless a failure has closed it. A stop request is honoured
// between two requests: the request under way finishes, a download sequence is ended with an abort,
// and the operation returns as interrupted.
class Flasher {
  public:
    Flasher(device::DeviceSession& session, platform::Clock& clock, FlashEvents& events,
            std::stop_token stop = {})
        : session_(session), events_(events), primitives_(events, clock, session), stop_(std::move(stop)) {}

    // Uploads every block of the sectors, in order, into the image at the blocks' addresses. The device
    // must be in dfuIDLE.
    ReadOutcome readSectors(std::span<const device::SectorRange> sectors, srec::FlashImage& image);

    // Writes the plan's sectors from the image, then ends the download sequence with one abort while the
    // device is still open.
    WriteOutcome write(const WritePlan& plan, const srec::FlashImage& image);

    // Brings the device to dfuIDLE and erases the sectors, one after another, up to the first failure. A
    // stop request is honoured before each sector.
    WriteOutcome erase(std::span<const device::SectorRange> sectors);

  private:
    enum class EraseEnd { Erased, NotIdle, Failed };
    // Erases one sector; a sector whose erase failed joins the outcome's eraseFailed.
    EraseEnd eraseSector(const device::SectorRange& sector, WriteOutcome& outcome);
    // Programs the plan's blocks of one sector, stepping through every block of it; false when a
    // block failed or a stop was asked for (outcome says which).
    bool programSector(const SectorWrite& sector, const srec::FlashImage& image, Sequence sequence,
                       WriteOutcome& outcome);
    // Ends the download sequence: USB DFU 1.0's abort leads from dfuDNLOAD-IDLE back to dfuIDLE.
    void endDownload(WriteOutcome& outcome);
    bool stopRequested() const { return stop_.stop_requested(); }

    device::DeviceSession& session_;
    FlashEvents& events_;
    FlashPrimitives primitives_;
    std::stop_token stop_;
};

}  // namespace flash
