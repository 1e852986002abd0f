// SPDX-License-Identifier: MIT
// The Flasher's own rules, which the faces rely on: a stop request is honoured between two requests
// with the download sequence ended, and a write that stops at a failed erase touches no later sector.
#include <stop_token>

#include "device/DeviceSession.h"
#include "flash/Flasher.h"
#include "support/LogicFixture.h"

namespace {

using namespace support;

// Keeps the first failure, and asks for a stop once a number of blocks have been transferred.
class StoppingEvents final : public flash::FlashEvents {
  public:
    explicit StoppingEvents(int stopAfterBlocks) : stopAfterBlocks_(stopAfterBlocks) {}

    void failed(const device::Failure&) override { ++failures; }
    void closeFailed(const dfu::Result&) override {}
    void blockTransferred(std::uint16_t) override {
        if (++transferred == stopAfterBlocks_) {
            stop.request_stop();
        }
    }

    std::stop_source stop;
    int transferred = 0;
    int failures = 0;

  private:
    int stopAfterBlocks_;
};

class FlasherTest : public LogicFixture {
  protected:
    void openDevice() {
        ASSERT_TRUE(session.open(0));
        ASSERT_TRUE(session.EnterIdleState());
        bus.clearLog();
    }

    qv8dfu::sim::DeviceId device = bus.attach();
    StoppingEvents events{3};
    dfu::Device handle;
    device::DeviceSession session{events, handle};
    flash::Flasher flasher{session, clock, events, events.stop.get_token()};
};

TEST_F(FlasherTest, StoppedWriteEndsTheDownloadAndSaysWhere) {
    openDevice();
    srec::FlashImage image;
    image.fill(0x5A);
    const std::vector<device::SectorRange> sectors{device::kSector1Range};

    const flash::WriteOutcome outcome = flasher.write(flash::planWrite(sectors, image), image);

    EXPECT_EQ(outcome.end, flash::End::Interrupted);
    ASSERT_TRUE(outcome.stoppedAt);
    EXPECT_EQ(outcome.stoppedAt->step, flash::Step::Programming);
    EXPECT_EQ(outcome.stoppedAt->address, 0xE018);
    EXPECT_EQ(outcome.lastBlockProgrammed, 0xE010);
    EXPECT_EQ(outcome.bytesProgrammed, 24u);
    EXPECT_EQ(outcome.erased, std::vector{device::Sector::One});
    EXPECT_EQ(events.failures, 0);
    // The request under way finished; then one abort, and the device is back in dfuIDLE, still open
    // for the caller to close.
    EXPECT_EQ(calls().back(), "Abort");
    EXPECT_TRUE(device::isIdleAndOk(bus.status(device)));
    EXPECT_TRUE(session.isOpen());
    EXPECT_EQ(bus.memory(device, 0xE000, 24), std::vector<std::uint8_t>(24, 0x5A));
    EXPECT_EQ(bus.memory(device, 0xE018, 8), std::vector<std::uint8_t>(8, 0xFF));
}

TEST_F(FlasherTest, StoppedReadSaysWhere) {
    openDevice();
    srec::FlashImage image;
    const std::vector<device::SectorRange> sectors{device::kSector1Range};
    const flash::ReadOutcome outcome = flasher.readSectors(sectors, image);
    EXPECT_EQ(outcome.end, flash::End::Interrupted);
    ASSERT_TRUE(outcome.stoppedAt);
    EXPECT_EQ(outcome.stoppedAt->step, flash::Step::Reading);
    EXPECT_EQ(outcome.stoppedAt->address, 0xE018);
    EXPECT_EQ(outcome.bytesRead, 24u);
}

// A plan that stops at a failed erase leaves the next sector alone; the window's plan goes on to it.
TEST_F(FlasherTest, FailedEraseStopsAPlanThatSaysSo) {
    openDevice();
    srec::FlashImage image;
    image.fill(0x5A);
    const std::vector<device::SectorRange> sectors{device::kSector1Range, *device::sectorMapFor(16).sector2};
    flash::WritePlan plan = flash::planWrite(sectors, image);
    plan.afterFailedErase = flash::AfterFailedErase::Stop;
    bus.failCall(ApiFunction::Dnload, 1, kInjectedCode);

    const flash::WriteOutcome outcome = flasher.write(plan, image);

    EXPECT_EQ(outcome.end, flash::End::Failed);
    ASSERT_TRUE(outcome.stoppedAt);
    EXPECT_EQ(outcome.stoppedAt->step, flash::Step::Erasing);
    EXPECT_EQ(outcome.eraseFailed, std::vector{device::Sector::One});
    for (const CallRecord& call : callsOf(ApiFunction::Dnload)) {
        EXPECT_NE(call.blockNumber, device::kEraseSector2Block);
    }
}

}  // namespace
