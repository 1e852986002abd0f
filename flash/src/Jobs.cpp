// SPDX-License-Identifier: MIT
#include "flash/Jobs.h"

namespace flash {

// The lambda captures the index by value, so the opener stays usable after the call returns.
Opener byDeviceIndex(std::uint32_t deviceIndex) {
    return [deviceIndex](device::DeviceSession& session) { return session.open(deviceIndex); };
}

bool Jobs::opened(const Opener& open, std::optional<StoppedAt>& stoppedAt) {
    // Clearing the remembered failure first keeps firstFailure limited to what went wrong in this
    // job.
    session_.forgetFailure();
    if (open(session_)) {
        return true;
    }
    stoppedAt = StoppedAt{Step::Opening, device::Sector::One, std::nullopt};
    return false;
}

bool Jobs::idle(std::optional<StoppedAt>& stoppedAt) {
    if (session_.EnterIdleState()) {
        return true;
    }
    stoppedAt = StoppedAt{Step::GettingIdle, device::Sector::One, std::nullopt};
    return false;
}

// Callers set stoppedAt before calling; this only marks the end Failed and takes the session's
// first recorded failure as cause.
template <typename Outcome>
void Jobs::stoppedShort(Outcome& outcome) {
    outcome.end = End::Failed;
    outcome.cause = session_.firstFailure();
}

// Common frame for jobs that need the device idle: open, let closer close the device on every
// later return, get idle, ask steps.beforeWork, then run work. A failure to get idle still reaches
// workEnded. A cancel in beforeWork returns without it.
template <typename Outcome, typename Work>
Outcome Jobs::fromIdle(const Opener& open, JobSteps<Outcome>& steps, Work work) {
    Outcome outcome;
    if (!opened(open, outcome.stoppedAt)) {
        stoppedShort(outcome);
        return outcome;
    }
    const device::CloseDeviceOnExit closer(session_);
    if (!idle(outcome.stoppedAt)) {
        stoppedShort(outcome);
    } else if (!steps.beforeWork()) {
        outcome.end = End::Cancelled;
        return outcome;
    } else {
        work(outcome);
    }
    steps.workEnded(outcome);
    return outcome;
}

InfoOutcome Jobs::readInformation(const Opener& open, JobSteps<InfoOutcome>& steps) {
    return fromIdle(open, steps, [this](InfoOutcome& outcome) {
        outcome.information = device::ReadDeviceInfo(session_);
        if (!outcome.information.complete()) {
            outcome.stoppedAt = StoppedAt{Step::ReadingInformation, device::Sector::One, std::nullopt};
            stoppedShort(outcome);
        }
    });
}

ReadOutcome Jobs::read(const Opener& open, std::span<const device::SectorRange> sectors,
                       srec::FlashImage& image, JobSteps<ReadOutcome>& steps) {
    return fromIdle(open, steps, [&](ReadOutcome& outcome) {
        // readSectors replaces the whole outcome, so cause must be set after the assignment.
        outcome = flasher_.readSectors(sectors, image);
        outcome.cause = session_.firstFailure();
    });
}

// Unlike fromIdle, this asks beforeWork without first getting idle, because each erase in the
// flasher enters idle itself. Read-back runs only after a Completed write with a nonempty readBack
// list, and readBackInto must then point to an image.
WriteJobOutcome Jobs::write(const Opener& open, WriteRequest& request, JobSteps<WriteJobOutcome>& steps) {
    WriteJobOutcome outcome;
    if (!opened(open, outcome.write.stoppedAt)) {
        stoppedShort(outcome.write);
        return outcome;
    }
    const device::CloseDeviceOnExit closer(session_);
    if (!steps.beforeWork()) {
        outcome.write.end = End::Cancelled;
        return outcome;
    }
    outcome.write = flasher_.write(request.plan, *request.image);
    outcome.write.cause = session_.firstFailure();
    if (outcome.write.end == End::Completed && !request.readBack.empty()) {
        // The closing abort of the write left the device in dfuIDLE: the read-back needs no second open.
        ReadOutcome& readBack = outcome.readBack.emplace();
        if (!idle(readBack.stoppedAt)) {
            stoppedShort(readBack);
        } else {
            readBack = flasher_.readSectors(request.readBack, *request.readBackInto);
            readBack.cause = session_.firstFailure();
        }
    }
    steps.workEnded(outcome);
    return outcome;
}

// Erase takes no steps, so there is no beforeWork to cancel it and no workEnded call.
WriteOutcome Jobs::erase(const Opener& open, std::span<const device::SectorRange> sectors) {
    WriteOutcome outcome;
    if (!opened(open, outcome.stoppedAt)) {
        stoppedShort(outcome);
        return outcome;
    }
    const device::CloseDeviceOnExit closer(session_);
    outcome = flasher_.erase(sectors);
    outcome.cause = session_.firstFailure();
    return outcome;
}

}  // namespace flash
