// SPDX-License-Identifier: MIT
// The engine's jobs own their session: each opens its board, gets it to dfuIDLE where its work needs it,
// lets the face take its steps while the device is open, and closes the device on every path out; the
// outcome says where a job stopped and carries its cause.
#include <memory>
#include <stdexcept>
#include <variant>

#include "device/DeviceSession.h"
#include "flash/Jobs.h"
#include "support/LogicFixture.h"

namespace {

using namespace support;

// Counts failure events and ignores close failures, so a test can tell how often a job reported
// one.
class CountingEvents final : public flash::FlashEvents {
  public:
    void failed(const device::Failure&) override { ++failures; }
    void closeFailed(const dfu::Result&) override {}
    int failures = 0;
};

// A face's steps that record what the device had been asked when each ran.
template <typename Outcome>
class RecordingSteps final : public flash::JobSteps<Outcome> {
  public:
    // With goOn false, beforeWork tells the job to stop before its work.
    explicit RecordingSteps(const LogicWorld& world, bool goOn = true) : world_(world), goOn_(goOn) {}

    // The call list is copied when the job calls back, so a test can see where the face's step
    // fell among the bus calls.
    bool beforeWork() override {
        callsBeforeWork = world_.calls();
        return goOn_;
    }
    void workEnded(const Outcome& /*outcome*/) override {
        callsAtEnd = world_.calls();
        // The throw checks that a job still closes its device when the face's last step fails.
        if (throwAtEnd) {
            throw std::runtime_error("the face's save failed");
        }
    }

    std::optional<std::vector<std::string>> callsBeforeWork;
    std::optional<std::vector<std::string>> callsAtEnd;
    bool throwAtEnd = false;

  private:
    const LogicWorld& world_;
    bool goOn_;
};

class JobsTest : public LogicFixture {
  protected:
    // Members are initialised before this body runs, so the log is cleared after the board has
    // been attached.
    JobsTest() { bus.clearLog(); }

    // Counts Close calls whether they succeeded or not.
    std::size_t closes() const { return callsOf(ApiFunction::Close).size(); }

    qv8dfu::sim::DeviceId board = bus.attach();
    CountingEvents events;
    dfu::Device handle;
    device::DeviceSession session{events, handle};
    flash::Jobs jobs{session, clock, events};
    const flash::Opener open = flash::byDeviceIndex(0);
    const std::vector<device::SectorRange> sector1{device::kSector1Range};
};

TEST_F(JobsTest, InformationIsReadInItsOwnSession) {
    RecordingSteps<flash::InfoOutcome> steps(*this);
    const flash::InfoOutcome outcome = jobs.readInformation(open, steps);

    EXPECT_EQ(outcome.end, flash::End::Completed);
    EXPECT_FALSE(outcome.cause);
    EXPECT_EQ(outcome.information.product, "Vondrel Demo Board");
    EXPECT_EQ(outcome.information.flashKb(), 16u);
    // Opened, brought to dfuIDLE (one status read), then the face's step, the reads, the face's end,
    // and the close last.
    ASSERT_TRUE(steps.callsBeforeWork);
    EXPECT_EQ(*steps.callsBeforeWork, (std::vector<std::string>{"Open 0", "Getstatus"}));
    ASSERT_TRUE(steps.callsAtEnd);
    // workEnded runs while the device is still open; the close comes after it.
    EXPECT_NE(steps.callsAtEnd->back(), "Close");
    EXPECT_EQ(calls().back(), "Close");
    EXPECT_EQ(closes(), 1u);
    EXPECT_FALSE(session.isOpen());
}

TEST_F(JobsTest, FailedReadCarriesItsCauseAndPlaceAndClosesOnce) {
    // Uploads are eight bytes from 0xE000, so the third one starts at 0xE010, which is where the
    // read is said to stop.
    bus.failCall(ApiFunction::Upload, 3, kInjectedCode);
    srec::FlashImage image;
    const flash::ReadOutcome outcome = jobs.read(open, sector1, image);

    EXPECT_EQ(outcome.end, flash::End::Failed);
    ASSERT_TRUE(outcome.stoppedAt);
    EXPECT_EQ(outcome.stoppedAt->step, flash::Step::Reading);
    EXPECT_EQ(outcome.stoppedAt->address, 0xE010);
    ASSERT_TRUE(outcome.cause);
    // The cause is a variant; its CallFailed alternative holds the failed call's result with both
    // the code and which call it was.
    const auto* call = std::get_if<device::CallFailed>(&*outcome.cause);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->result.code, kInjectedCode);
    EXPECT_EQ(call->result.call, dfu::Call::Upload);
    EXPECT_EQ(calls().back(), "Close");
    EXPECT_EQ(closes(), 1u);
}

// Where a job stops before its work: the open, or a device that does not get to dfuIDLE (the device
// stays open then, and the job closes it).
TEST_F(JobsTest, JobsThatStopBeforeTheWorkSayWhere) {
    struct Case {
        const char* name;
        std::function<void()> inject;
        flash::Step step;
        bool withCause;
        std::size_t closes;
    };
    const std::vector<Case> cases{
        {"failed open", [&] { bus.failCall(ApiFunction::Open, 1, kInjectedCode); }, flash::Step::Opening,
         true, 0},
        {"not idle",
         [&] {
             // The first two status reads both report dfuDNLOAD_IDLE, so the device never reaches
             // idle; no call failed, so there is no cause, and the job closes the open device
             // once.
             bus.reportStatus(1, statusOf(dfuDNLOAD_IDLE));
             bus.reportStatus(2, statusOf(dfuDNLOAD_IDLE));
         },
         flash::Step::GettingIdle, false, 1},
        {"status read failed", [&] { bus.failCall(ApiFunction::Getstatus, 1, kInjectedCode); },
         flash::Step::GettingIdle, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the log is cleared each time and closes() counts only
        // this case.
        bus.clearLog();
        c.inject();
        srec::FlashImage image;
        RecordingSteps<flash::ReadOutcome> steps(*this);
        const flash::ReadOutcome outcome = jobs.read(open, sector1, image, steps);

        EXPECT_EQ(outcome.end, flash::End::Failed);
        ASSERT_TRUE(outcome.stoppedAt);
        EXPECT_EQ(outcome.stoppedAt->step, c.step);
        EXPECT_EQ(outcome.cause.has_value(), c.withCause);
        // beforeWork is never called when the job stops before its work.
        EXPECT_FALSE(steps.callsBeforeWork);
        EXPECT_TRUE(callsOf(ApiFunction::Upload).empty());
        EXPECT_EQ(closes(), c.closes);
        EXPECT_FALSE(session.isOpen());
    }
}

// A false beforeWork ends the job as Cancelled, without any upload or workEnded, and the device is
// still closed.
TEST_F(JobsTest, FaceThatEndsTheJobBeforeTheWorkGetsTheDeviceClosed) {
    RecordingSteps<flash::ReadOutcome> steps(*this, false);
    srec::FlashImage image;
    const flash::ReadOutcome outcome = jobs.read(open, sector1, image, steps);

    EXPECT_EQ(outcome.end, flash::End::Cancelled);
    EXPECT_FALSE(steps.callsAtEnd);
    EXPECT_TRUE(callsOf(ApiFunction::Upload).empty());
    EXPECT_EQ(calls().back(), "Close");
}

TEST_F(JobsTest, FaceStepThatThrowsStillClosesTheDevice) {
    RecordingSteps<flash::ReadOutcome> steps(*this);
    steps.throwAtEnd = true;
    srec::FlashImage image;
    EXPECT_THROW(jobs.read(open, sector1, image, steps), std::runtime_error);
    EXPECT_EQ(calls().back(), "Close");
    EXPECT_FALSE(session.isOpen());
}

TEST_F(JobsTest, WriteReadsBackInTheSameSession) {
    auto image = std::make_unique<srec::FlashImage>();
    image->fill(0xFF);
    std::fill_n(image->begin() + 0xE100, 16, std::uint8_t{0x5A});
    auto readBack = std::make_unique<srec::FlashImage>();
    // The request holds the plan, the image to write, the sectors to read back and the image that
    // receives what is read.
    flash::WriteRequest request{flash::planWrite(sector1, *image), image.get(), sector1, readBack.get()};

    const flash::WriteJobOutcome outcome = jobs.write(open, request);

    EXPECT_EQ(outcome.write.end, flash::End::Completed);
    ASSERT_TRUE(outcome.readBack);
    EXPECT_EQ(outcome.readBack->end, flash::End::Completed);
    EXPECT_EQ(outcome.readBack->bytesRead, device::kSector1Range.size);
    // Sector 1 as read back must match the written image, including the 16 bytes of 0x5A at
    // 0xE100.
    EXPECT_TRUE(std::equal(readBack->begin() + 0xE000, readBack->begin() + 0xF000, image->begin() + 0xE000));
    // One open and one close: the read-back uses the write's session.
    EXPECT_EQ(callsOf(ApiFunction::Open).size(), 1u);
    EXPECT_EQ(closes(), 1u);
    EXPECT_EQ(calls().back(), "Close");
}

TEST_F(JobsTest, FailedEraseIsTheOutcomesCauseAndTheBoardsState) {
    // The first download is sector 1's erase request, so the erase fails before any block is
    // written.
    bus.failCall(ApiFunction::Dnload, 1, kInjectedCode);
    const flash::WriteOutcome outcome = jobs.erase(open, sector1);

    EXPECT_EQ(outcome.end, flash::End::Failed);
    EXPECT_EQ(outcome.eraseFailed, std::vector{device::Sector::One});
    EXPECT_TRUE(outcome.erased.empty());
    ASSERT_TRUE(outcome.cause);
    EXPECT_TRUE(std::holds_alternative<device::CallFailed>(*outcome.cause));
    // The failure is reported once as an event, and it also becomes the outcome's cause.
    EXPECT_EQ(events.failures, 1);
    EXPECT_EQ(calls().back(), "Close");
}

}  // namespace
