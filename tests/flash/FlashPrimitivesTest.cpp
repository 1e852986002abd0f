// SPDX-License-Identifier: MIT
// Sector erase and block programming, each step confirmed by a status check.
#include <functional>

#include "flash/FlashPrimitives.h"
#include "logic/ProgramState.h"
#include "logic/WindowReporter.h"
#include "support/LogicFixture.h"
#include "vondrel/Settings.h"

namespace {

using namespace support;
using namespace std::chrono_literals;
using qv8dfu::sim::DeviceSpec;
using qv8dfu::sim::SimulatedBus;

// plugInAndOpen attaches a device, opens index 0 and clears the call log, so each test's calls()
// starts after the open.
class FlashPrimitivesTest : public LogicFixture {
  protected:
    void plugInAndOpen(const DeviceSpec& spec = {}) {
        device = bus.attach(spec);
        ASSERT_TRUE(session.open(0));
        bus.clearLog();
    }
    // Returns every sleep recorded on the virtual clock, including those of an erase that a test
    // runs as setup unless it clears them.
    std::vector<platform::Clock::Duration> programSleeps() const { return clock.sleeps(); }

    qv8dfu::sim::DeviceId device = 0;
    logic::ProgramState state;
    logic::WindowReporter reporter{window, clock};
    device::DeviceSession session{reporter, state.DeviceHandle};
    // Members are initialised in declaration order, so reporter and session exist before the
    // primitives that take them.
    flash::FlashPrimitives primitives{reporter, clock, session};
};

struct EraseCase {
    std::uint8_t sector;
    std::uint16_t blockNumber;
};

class EraseRequestTest : public FlashPrimitivesTest, public ::testing::WithParamInterface<EraseCase> {};

// The erase is a status check, a two-byte download of the unlock key to the sector's block number,
// two status reads, an abort and a last read that must find the device idle.
TEST_P(EraseRequestTest, SendsTheUnlockKeyToTheSectorsBlockNumber) {
    plugInAndOpen();
    ASSERT_TRUE(primitives.EraseSector(GetParam().sector));
    char download[20];
    // Twenty bytes hold the longest text, "Dnload @FFFE 2", with its terminator.
    std::snprintf(download, sizeof download, "Dnload @%04X 2", static_cast<unsigned>(GetParam().blockNumber));
    EXPECT_EQ(calls(), (std::vector<std::string>{"Getstatus", download, "Getstatus", "Getstatus", "Abort",
                                                 "Getstatus"}));
    EXPECT_EQ(callsOf(ApiFunction::Dnload)[0].data,
              std::vector<std::uint8_t>(vondrel::kEraseUnlockKey.begin(), vondrel::kEraseUnlockKey.end()));
    EXPECT_TRUE(device::isIdleAndOk(bus.status(device)));
}

// Sector 1 goes to 0xFFFE and sector 2 to 0xFFFD, while sectors 0 and 3 both send their request to
// 0xFFFF.
INSTANTIATE_TEST_SUITE_P(Sectors, EraseRequestTest,
                         ::testing::Values(EraseCase{1, 0xFFFE}, EraseCase{2, 0xFFFD}, EraseCase{0, 0xFFFF},
                                           EraseCase{3, 0xFFFF}),
                         [](const auto& test) { return "Sector" + std::to_string(test.param.sector); });

TEST_F(FlashPrimitivesTest, EraseReallyErasesTheSector) {
    plugInAndOpen();
    // The sector must hold data first, or an erase that did nothing would still pass.
    ASSERT_NE(bus.memory(device, 0xEFF3, 8), std::vector<std::uint8_t>(8, 0xFF));
    ASSERT_TRUE(primitives.EraseSector(1));
    // Sector 1 is 0x1000 bytes from 0xE000, all of which must read 0xFF.
    EXPECT_EQ(bus.memory(device, 0xE000, 0x1000), std::vector<std::uint8_t>(0x1000, 0xFF));
}

struct WaitCase {
    std::uint32_t pollTimeoutMs;
    int steps;
};

class EraseWaitTest : public FlashPrimitivesTest, public ::testing::WithParamInterface<WaitCase> {};

// The erase wait runs in whole steps of 100 ms, each after a repaint, with the progress bar counting
// them and going back to 0.
TEST_P(EraseWaitTest, WaitsInStepsOfOneHundredMilliseconds) {
    // The step count is the poll timeout divided by 100 and rounded down: 250 gives 2, 99 gives 0
    // and 70000 gives 700; the erase limit gives 1200 steps, so it is 120000 ms.
    plugInAndOpen({.erasePollTimeoutMs = GetParam().pollTimeoutMs});
    int updatesBefore = window.updates;
    ASSERT_TRUE(primitives.EraseSector(1));

    int steps = GetParam().steps;
    // The bar's maximum is the step count; its positions run 1 to steps and then return to 0.
    EXPECT_EQ(window.progressMax, steps);
    std::vector<int> positions;
    for (int step = 1; step <= steps; ++step) {
        positions.push_back(step);
    }
    positions.push_back(0);
    EXPECT_EQ(window.progressPositions, positions);
    EXPECT_EQ(window.updates - updatesBefore, steps);
    std::vector<platform::Clock::Duration> sleeps = programSleeps();
    // Only the first steps sleeps are required to be 100 ms, since the erase may sleep again after
    // the wait.
    ASSERT_GE(sleeps.size(), static_cast<std::size_t>(steps));
    EXPECT_TRUE(
        std::all_of(sleeps.begin(), sleeps.begin() + steps, [](auto sleep) { return sleep == 100ms; }));
}

INSTANTIATE_TEST_SUITE_P(PollTimeouts, EraseWaitTest,
                         ::testing::Values(WaitCase{250, 2}, WaitCase{99, 0}, WaitCase{0, 0},
                                           WaitCase{70000, 700}, WaitCase{flash::kEraseWaitLimitMs, 1200}),
                         [](const auto& test) { return std::to_string(test.param.pollTimeoutMs) + "ms"; });

TEST_F(FlashPrimitivesTest, BlockIsWrittenAfterOneWaitOfThePollTime) {
    plugInAndOpen({.programPollTimeoutMs = 5});
    flash::Block first{1, 2, 3, 4, 5, 6, 7, 8};
    flash::Block second{9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(primitives.EraseSector(1));
    bus.clearLog();
    clock.clearSleeps();

    // Each block is a status check, an eight-byte download with the block's address as its number,
    // and two status reads, with one sleep of the 5 ms poll time.
    ASSERT_TRUE(primitives.ProgramBlock(first, 0xE000));
    // The next block starts from dfuDNLOAD-IDLE.
    ASSERT_TRUE(primitives.ProgramBlock(second, 0xE008));
    EXPECT_EQ(calls(), (std::vector<std::string>{"Getstatus", "Dnload @E000 8", "Getstatus", "Getstatus",
                                                 "Getstatus", "Dnload @E008 8", "Getstatus", "Getstatus"}));
    EXPECT_EQ(programSleeps(), (std::vector<platform::Clock::Duration>{5ms, 5ms}));
    EXPECT_EQ(bus.memory(device, 0xE000, 16),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // A block ends in dfuDNLOAD-IDLE with no abort, unlike an erase.
    EXPECT_EQ(bus.status(device).bState, dfuDNLOAD_IDLE);
}

struct BlockWaitCase {
    std::uint32_t pollTimeoutMs;
    std::vector<platform::Clock::Duration> sleeps;
};

class BlockWaitTest : public FlashPrimitivesTest, public ::testing::WithParamInterface<BlockWaitCase> {};

// A block's wait is split into steps of at most 100 ms, each of which may notice an unplugged board.
TEST_P(BlockWaitTest, SleepsInStepsOfAtMostOneHundredMilliseconds) {
    plugInAndOpen({.programPollTimeoutMs = GetParam().pollTimeoutMs});
    ASSERT_TRUE(primitives.EraseSector(1));
    clock.clearSleeps();
    ASSERT_TRUE(primitives.ProgramBlock(flash::Block{0}, 0xE000));
    EXPECT_EQ(programSleeps(), GetParam().sleeps);
}

// 0 still gives one 0 ms sleep and 250 gives 100, 100, 50; the block limit gives ten 100 ms steps,
// so it is 1000 ms, and 1001 is refused further down.
INSTANTIATE_TEST_SUITE_P(PollTimeouts, BlockWaitTest,
                         ::testing::Values(BlockWaitCase{0, {0ms}}, BlockWaitCase{100, {100ms}},
                                           BlockWaitCase{250, {100ms, 100ms, 50ms}},
                                           BlockWaitCase{flash::kProgramWaitLimitMs,
                                                         std::vector<platform::Clock::Duration>(10, 100ms)}),
                         [](const auto& test) { return std::to_string(test.param.pollTimeoutMs) + "ms"; });

// Virtual time that unplugs the board at the end of a given sleep: a cable pulled during a wait.
class UnplugDuringSleep final : public platform::Clock {
  public:
    // atSleep counts from 1: with 3 the board goes after the third sleep returns.
    UnplugDuringSleep(platform::VirtualClock& time, std::function<void()> unplug, int atSleep)
        : time_(time), unplug_(std::move(unplug)), atSleep_(atSleep) {}

    Duration now() const override { return time_.now(); }
    // The unplug happens after the time has passed, so the primitive learns of it only at its next
    // status read.
    void sleepUntil(Duration deadline) override {
        time_.sleepUntil(deadline);
        if (++sleeps_ == atSleep_) {
            unplug_();
        }
    }

  private:
    platform::VirtualClock& time_;
    std::function<void()> unplug_;
    int atSleep_;
    int sleeps_ = 0;
};

struct UnplugCase {
    const char* name;
    bool erase;  // EraseSector(1), else ProgramBlock at 0xE000
    std::uint32_t pollTimeoutMs;
};

class UnplugDuringWaitTest : public FlashPrimitivesTest, public ::testing::WithParamInterface<UnplugCase> {};

// The wait ends at the step after the board left, and the status read that follows reports it gone.
TEST_P(UnplugDuringWaitTest, EndsTheWaitAtTheNextStep) {
    // Both timeouts are set so that one case list can drive either primitive.
    plugInAndOpen(
        {.erasePollTimeoutMs = GetParam().pollTimeoutMs, .programPollTimeoutMs = GetParam().pollTimeoutMs});
    // The block case erases first on the plain clock so the block can be programmed, and that
    // erase's sleeps are then cleared.
    if (!GetParam().erase) {
        ASSERT_TRUE(primitives.EraseSector(1));
    }
    clock.clearSleeps();
    UnplugDuringSleep unplugging(
        clock, [this] { bus.detach(device); }, 3);
    // These primitives share the fixture's reporter and session but sleep on the unplugging clock.
    flash::FlashPrimitives waiting{reporter, unplugging, session};

    EXPECT_FALSE(GetParam().erase ? waiting.EraseSector(1) : waiting.ProgramBlock(flash::Block{0}, 0xE000));
    // Three sleeps and no more: the wait ends at the read after the unplug instead of running its
    // 700 or 10 steps.
    EXPECT_EQ(programSleeps().size(), 3u);
    EXPECT_EQ(window.message1, "QVDFU_GetStatus command failed.");
    EXPECT_EQ(window.message2, "Error #12340004h");
    std::vector<CallRecord> reads = callsOf(ApiFunction::Getstatus);
    EXPECT_EQ(reads.back().result, QVDFU_ERROR_DEVICE_GONE);
}

INSTANTIATE_TEST_SUITE_P(Waits, UnplugDuringWaitTest,
                         ::testing::Values(UnplugCase{"Erase", true, 70000},
                                           UnplugCase{"Block", false, flash::kProgramWaitLimitMs}),
                         [](const auto& test) { return std::string(test.param.name); });

// The default spec is used, and a poll time of zero still gives a sleep call of length zero.
TEST_F(FlashPrimitivesTest, BlockWithAPollTimeOfZeroSleepsZero) {
    plugInAndOpen();
    ASSERT_TRUE(primitives.EraseSector(1));
    clock.clearSleeps();
    ASSERT_TRUE(primitives.ProgramBlock(flash::Block{0}, 0xE000));
    EXPECT_EQ(programSleeps(), (std::vector<platform::Clock::Duration>{0ms}));
}

// Once the session is closed, neither primitive makes any bus call.
TEST_F(FlashPrimitivesTest, NothingIsSentToAClosedDevice) {
    plugInAndOpen();
    session.CloseDevice();
    bus.clearLog();
    EXPECT_FALSE(primitives.EraseSector(1));
    EXPECT_FALSE(primitives.ProgramBlock(flash::Block{}, 0xE000));
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(window.message1, "No device connected.");
}

// A device that is not idle after the erase's abort: false, with no message, and the device open.
TEST_F(FlashPrimitivesTest, EraseNotBackInIdleFailsSilentlyAndKeepsTheDeviceOpen) {
    plugInAndOpen();
    // The fourth status read is the one after the abort: it gives dfuIDLE with errERASE.
    bus.reportStatus(4, statusOf(dfuIDLE, DFU_STATUS_errERASE));
    EXPECT_FALSE(primitives.EraseSector(1));
    EXPECT_EQ(window.message1, "No device connected.");
    EXPECT_TRUE(session.isOpen());
}

struct FailureCase {
    const char* name;
    bool erase;  // EraseSector(1), else ProgramBlock at 0xC000
    std::function<void(SimulatedBus&)> inject;
    const char* line1;
    const char* line2;  // nullptr: the error-code line
};

class PrimitiveFailureTest : public FlashPrimitivesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrimitiveFailureTest, ShowsItsLinesAndClosesTheDevice) {
    plugInAndOpen();
    if (!GetParam().erase) {
        ASSERT_TRUE(primitives.EraseSector(2));  // so that the block may be programmed
        bus.clearLog();
    }
    // The fault is injected after the setup erase and the cleared log, so n counts calls of the
    // primitive under test only.
    GetParam().inject(bus);
    bool result =
        GetParam().erase ? primitives.EraseSector(1) : primitives.ProgramBlock(flash::Block{0}, 0xC000);
    EXPECT_FALSE(result);
    EXPECT_EQ(window.message1, GetParam().line1);
    EXPECT_EQ(window.message2, GetParam().line2 ? GetParam().line2 : kInjectedCodeLine);
    // Only a failed close leaves the device open.
    EXPECT_EQ(session.isOpen(), window.message1 == "QVDFU_Close command failed.");
    // Every failure, a failed close included, ends with a Close call.
    EXPECT_EQ(calls().back(), "Close");
}

// Makes the nth call of the function fail with kInjectedCode.
auto failing(ApiFunction function, unsigned n) {
    return [=](SimulatedBus& bus) { bus.failCall(function, n, kInjectedCode); };
}
// Makes the nth status read return this state, status and poll time.
auto reporting(unsigned n, std::uint8_t bState, std::uint8_t bStatus = DFU_STATUS_OK,
               std::uint32_t pollMs = 0) {
    return [=](SimulatedBus& bus) { bus.reportStatus(n, statusOf(bState, bStatus, pollMs)); };
}

constexpr const char* kNotCorrect = "Error: State or Status are not correct.";
constexpr const char* kUnreasonableWait = "Error: The device asked for an unreasonable wait.";

// Erase status reads are counted 1 idle check, 2 busy check, 3 download-idle check and 4 after the
// abort; block reads are 1 before the download, 2 busy and 3 download-idle.
INSTANTIATE_TEST_SUITE_P(
    Failures, PrimitiveFailureTest,
    ::testing::Values(
        FailureCase{"EraseStatusRead", true, failing(ApiFunction::Getstatus, 1),
                    "QVDFU_GetStatus command failed.", nullptr},
        FailureCase{"EraseIdleCheck", true, reporting(1, dfuDNLOAD_IDLE), kNotCorrect, "(must be IDLE/OK)"},
        FailureCase{"EraseIdleCheckStatus", true, reporting(1, dfuIDLE, DFU_STATUS_errTARGET), kNotCorrect,
                    "(must be IDLE/OK)"},
        FailureCase{"EraseRequest", true, failing(ApiFunction::Dnload, 1), "QVDFU_Dnload command failed.",
                    nullptr},
        FailureCase{"EraseBusyCheck", true, reporting(2, dfuDNLOAD_IDLE), kNotCorrect,
                    "(must be DOWNLOAD_BUSY/OK)"},
        FailureCase{"EraseDownloadIdleCheck", true, reporting(3, dfuDNLOAD_IDLE, DFU_STATUS_errERASE),
                    "Error: State or Status are not OK.", "(must be DOWNLOAD_IDLE/OK)"},
        FailureCase{"EraseAbort", true, failing(ApiFunction::Abort, 1), "QVDFU_Abort command failed.",
                    nullptr},
        FailureCase{"EraseFinalStatusRead", true, failing(ApiFunction::Getstatus, 4),
                    "QVDFU_GetStatus command failed.", nullptr},
        FailureCase{"BlockCheckWhileBusy", false, reporting(1, dfuDNBUSY), kNotCorrect,
                    "(must be IDLE or DOWNLOAD_IDLE/OK)"},
        FailureCase{"BlockDownload", false, failing(ApiFunction::Dnload, 1), "QVDFU_Dnload command failed.",
                    nullptr},
        FailureCase{"BlockBusyCheck", false, reporting(2, dfuERROR, DFU_STATUS_errPROG), kNotCorrect,
                    "(must be DOWNLOAD_BUSY/OK)"},
        FailureCase{"BlockDownloadIdleCheck", false, reporting(3, dfuDNBUSY),
                    "Error: State or Status are not OK.", "(must be DOWNLOAD_IDLE/OK)"},
        FailureCase{"EraseWaitOverTheLimit", true, reporting(2, dfuDNBUSY, DFU_STATUS_OK, 120001),
                    kUnreasonableWait, "(bwPollTimeout = 120001 ms)"},
        FailureCase{"EraseWaitOfHours", true, reporting(2, dfuDNBUSY, DFU_STATUS_OK, 0xFFFFFF),
                    kUnreasonableWait, "(bwPollTimeout = 16777215 ms)"},
        FailureCase{"BlockWaitOverTheLimit", false, reporting(2, dfuDNBUSY, DFU_STATUS_OK, 1001),
                    kUnreasonableWait, "(bwPollTimeout = 1001 ms)"},
        FailureCase{"BlockWhenTheCloseFails", false,
                    [](SimulatedBus& bus) {
                        // The download fails, then the close that follows it also fails, and the
                        // close's lines are the ones shown.
                        bus.failCall(ApiFunction::Dnload, 1, kInjectedCode);
                        bus.failCall(ApiFunction::Close, 1, kInjectedCode);
                    },
                    "QVDFU_Close command failed.", nullptr}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
