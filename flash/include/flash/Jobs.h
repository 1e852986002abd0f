// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "device/DeviceInformation.h"
#include "device/DeviceSession.h"
#include "device/Sectors.h"
#include "flash/FlashEvents.h"
#include "flash/Flasher.h"
#include "flash/WritePlan.h"
#include "platform/Clock.h"
#include "srec/FlashImage.h"

namespace flash {

// How a job reaches its board: opens it on the session. False when that failed, a failure told to the
// session as every failure is.
using Opener = std::function<bool(device::DeviceSession&)>;
// Opens the device with this enumeration index.
Opener byDeviceIndex(std::uint32_t deviceIndex);

// What a board said of itself, and where the reading stopped if it did not complete.
struct InfoOutcome {
    End end = End::Completed;
    std::optional<StoppedAt> stoppedAt;
    std::optional<device::Failure> cause;
    device::DeviceInformation information;  // what was read, also before a failure
};

// A face's own steps inside a job's session, while the device is open. The defaults add nothing.
template <typename Outcome>
class JobSteps {
  public:
    // The device is open (and in dfuIDLE where the work needs it): the face's step before the work,
    // such as a file dialog. False ends the job here: nothing more is sent but the close, and the
    // outcome's end is Cancelled.
    virtual bool beforeWork() { return true; }
    // The work has ended with this outcome, before the close (a failure may have closed the device
    // already): the face shows it, or saves what was read. An exception from here still closes the
    // device.
    virtual void workEnded(const Outcome& /*outcome*/) {}

  protected:
    ~JobSteps() = default;
};

// No steps of the face's own: it presents the outcome after the job.
template <typename Outcome>
class NoSteps final : public JobSteps<Outcome> {};

// A write as a face asks for it. The face may fill it in its beforeWork step (the window reads its file
// only once the device is open); the job reads it after that step.
struct WriteRequest {
    WritePlan plan;
    const srec::FlashImage* image = nullptr;
    // Read back after the write into readBackInto, in the same session (a verify): these sectors.
    std::vector<device::SectorRange> readBack;
    srec::FlashImage* readBackInto = nullptr;
};

// The read-back of a write, when it was asked for and the write completed.
struct WriteJobOutcome {
    WriteOutcome write;
    std::optional<ReadOutcome> readBack;
};

// Every job on a board, each from the open to the close of its own session: the engine opens the board,
// brings it to dfuIDLE where the work needs it, lets the face take its steps, does the work with the
// Flasher and closes the device, on every path out (an exception included) unless the last call was
// already a close. The outcome says how the job ended, where it stopped and, for a failure, its cause
// (the first failure of the job); what the board holds is in the write's and erase's outcome. Events go
// to the session's events as the work runs.
class Jobs {
  public:
    Jobs(device::DeviceSession& session, platform::Clock& clock, FlashEvents& events,
         std::stop_token stop = {})
        : session_(session), flasher_(session, clock, events, std::move(stop)) {}

    // Reads the board's DeviceInfoBlock and strings.
    InfoOutcome readInformation(const Opener& open, JobSteps<InfoOutcome>& steps);
    InfoOutcome readInformation(const Opener& open) {
        NoSteps<InfoOutcome> none;
        return readInformation(open, none);
    }
    // Reads the sectors into the image at their addresses.
    ReadOutcome read(const Opener& open, std::span<const device::SectorRange> sectors,
                     srec::FlashImage& image, JobSteps<ReadOutcome>& steps);
    ReadOutcome read(const Opener& open, std::span<const device::SectorRange> sectors,
                     srec::FlashImage& image) {
        NoSteps<ReadOutcome> none;
        return read(open, sectors, image, none);
    }
    // Writes the request's plan (each sector's erase gets the device to dfuIDLE itself), then reads back
    // what the request asks for.
    WriteJobOutcome write(const Opener& open, WriteRequest& request, JobSteps<WriteJobOutcome>& steps);
    WriteJobOutcome write(const Opener& open, WriteRequest& request) {
        NoSteps<WriteJobOutcome> none;
        return write(open, request, none);
    }
    // Erases the sectors.
    WriteOutcome erase(const Opener& open, std::span<const device::SectorRange> sectors);

  private:
    // Opens the board: false when that failed, with where the job stopped.
    bool opened(const Opener& open, std::optional<StoppedAt>& stoppedAt);
    // Brings the open device to dfuIDLE: false when it did not get there, with where the job stopped.
    bool idle(std::optional<StoppedAt>& stoppedAt);
    // The outcome's end and cause once the job stopped short.
    template <typename Outcome>
    void stoppedShort(Outcome& outcome);
    // A job that needs the board in dfuIDLE: opens it, gets it there, lets the face take its step, does
    // the work on the outcome, lets the face end, and closes on every path.
    template <typename Outcome, typename Work>
    Outcome fromIdle(const Opener& open, JobSteps<Outcome>& steps, Work work);

    device::DeviceSession& session_;
    Flasher flasher_;
};

}  // namespace flash
