// SPDX-License-Identifier: MIT
// Opening and closing the device, and bringing it to dfuIDLE.
#include "device/DeviceSession.h"
#include "logic/ProgramState.h"
#include "logic/WindowReporter.h"
#include "support/LogicFixture.h"

namespace {

using namespace support;
using qv8dfu::sim::DeviceId;

// Fixture with one attached device; members are built in declaration order, so state and reporter
// exist before session is given the reporter and state.DeviceHandle.
class DeviceSessionTest : public LogicFixture {
  protected:
    // Opens index 0, checks that a nonzero handle was stored, then clears the bus log so each
    // test's calls() starts after the open.
    void openDevice() {
        ASSERT_TRUE(session.open(0));
        ASSERT_NE(state.DeviceHandle.handle(), 0u);
        bus.clearLog();
    }

    DeviceId device = bus.attach();
    logic::ProgramState state;
    logic::WindowReporter reporter{window, clock};
    device::DeviceSession session{reporter, state.DeviceHandle};
};

// One row: the state and status the first read reports, and the exact calls the session must send.
struct IdleCase {
    const char* name;
    std::uint8_t state;
    std::uint8_t status;
    std::vector<std::string> calls;
    // Only reported by the first status read: the device is idle underneath.
    bool onlyReported = false;
};

class EnterIdleStateTest : public DeviceSessionTest, public ::testing::WithParamInterface<IdleCase> {};

// Exactly one clear or abort request, chosen by the state; nothing at all for a device already idle.
TEST_P(EnterIdleStateTest, SendsOneRequestChosenByTheState) {
    // With onlyReported the state comes from a scripted answer to the first status read alone, so
    // the session's choice rests on that answer.
    if (GetParam().onlyReported) {
        openDevice();
        bus.reportStatus(1, statusOf(GetParam().state, GetParam().status));
    } else {
        bus.setState(device, GetParam().state, GetParam().status);
        openDevice();
    }
    EXPECT_TRUE(session.EnterIdleState());
    EXPECT_EQ(calls(), GetParam().calls);
    EXPECT_EQ(window.message1, "No device connected.");
    EXPECT_TRUE(session.isOpen());
}

// From the table: dfuERROR gets Clrstatus whatever its status, both transfer idle states get
// Abort, dfuIDLE with an OK status gets no request, and dfuIDLE with a failed status gets Abort;
// any request is followed by a second Getstatus.
INSTANTIATE_TEST_SUITE_P(
    States, EnterIdleStateTest,
    ::testing::Values(
        IdleCase{"IdleOk", dfuIDLE, DFU_STATUS_OK, {"Getstatus"}},
        IdleCase{"Error", dfuERROR, DFU_STATUS_errWRITE, {"Getstatus", "Clrstatus", "Getstatus"}},
        IdleCase{"ErrorWithStatusOk", dfuERROR, DFU_STATUS_OK, {"Getstatus", "Clrstatus", "Getstatus"}},
        IdleCase{"DownloadIdle", dfuDNLOAD_IDLE, DFU_STATUS_OK, {"Getstatus", "Abort", "Getstatus"}},
        IdleCase{"UploadIdle", dfuUPLOAD_IDLE, DFU_STATUS_OK, {"Getstatus", "Abort", "Getstatus"}},
        IdleCase{"IdleWithFailedStatus",
                 dfuIDLE,
                 DFU_STATUS_errVERIFY,
                 {"Getstatus", "Abort", "Getstatus"},
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

// Abort is sent on download idle, but the second read says busy, so the result is false with no
// message and the device left open.
TEST_F(DeviceSessionTest, DeviceStillNotIdleAfterOneRequestFailsSilentlyAndStaysOpen) {
    openDevice();
    bus.reportStatus(1, statusOf(dfuDNLOAD_IDLE));
    bus.reportStatus(2, statusOf(dfuDNBUSY));
    EXPECT_FALSE(session.EnterIdleState());
    EXPECT_EQ(calls(), (std::vector<std::string>{"Getstatus", "Abort", "Getstatus"}));
    EXPECT_EQ(window.message1, "No device connected.");
    EXPECT_TRUE(session.isOpen());
}

// The function to fail, on its nth use, the start state that leads the session to that call, and
// the first window line expected.
struct FailedCallCase {
    const char* name;
    ApiFunction function;
    unsigned n;
    std::uint8_t startState;
    const char* line1;
};

class EnterIdleStateFailureTest : public DeviceSessionTest,
                                  public ::testing::WithParamInterface<FailedCallCase> {};

TEST_P(EnterIdleStateFailureTest, ShowsTheFailedCallAndCloses) {
    // dfuERROR pairs with a failed status so that Clrstatus is the request made.
    bus.setState(device, GetParam().startState, GetParam().startState == dfuERROR ? DFU_STATUS_errPROG : 0);
    openDevice();
    bus.failCall(GetParam().function, GetParam().n, kInjectedCode);
    EXPECT_FALSE(session.EnterIdleState());
    EXPECT_EQ(window.message1, GetParam().line1);
    EXPECT_EQ(window.message2, kInjectedCodeLine);
    EXPECT_FALSE(session.isOpen());
    // The session closes the device as the last call after any failure in the table.
    EXPECT_EQ(calls().back(), "Close");
}

// SecondStatusRead fails the Getstatus on its second use, after Abort has gone out.
INSTANTIATE_TEST_SUITE_P(Calls, EnterIdleStateFailureTest,
                         ::testing::Values(FailedCallCase{"FirstStatusRead", ApiFunction::Getstatus, 1,
                                                          dfuIDLE, "QVDFU_GetStatus command failed."},
                                           FailedCallCase{"Clrstatus", ApiFunction::Clrstatus, 1, dfuERROR,
                                                          "QVDFU_Clrstatus command failed."},
                                           FailedCallCase{"Abort", ApiFunction::Abort, 1, dfuDNLOAD_IDLE,
                                                          "QVDFU_Abort command failed."},
                                           FailedCallCase{"SecondStatusRead", ApiFunction::Getstatus, 2,
                                                          dfuDNLOAD_IDLE, "QVDFU_GetStatus command failed."}),
                         [](const auto& test) { return std::string(test.param.name); });

// With nothing open, neither the idle request nor two closes reach the bus.
TEST_F(DeviceSessionTest, NothingIsSentWithoutAnOpenDevice) {
    EXPECT_FALSE(session.EnterIdleState());
    session.CloseDevice();
    session.CloseDevice();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(window.message1, "No device connected.");
    EXPECT_EQ(window.message2, "");
}

TEST_F(DeviceSessionTest, FailedCloseKeepsTheHandleAndTheNextCloseTriesAgain) {
    openDevice();
    std::uint32_t handle = state.DeviceHandle.handle();
    bus.failCall(ApiFunction::Close, 1, kInjectedCode);
    session.CloseDevice();
    EXPECT_EQ(state.DeviceHandle.handle(), handle);
    EXPECT_EQ(window.message1, "QVDFU_Close command failed.");
    EXPECT_EQ(window.message2, kInjectedCodeLine);

    // The kept handle lets this close be sent again; with no failure left it succeeds and clears
    // the handle.
    session.CloseDevice();
    EXPECT_EQ(state.DeviceHandle.handle(), 0u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Close", "Close"}));
}

// The log holds only the failed open, which carries index 0 in its text.
TEST_F(DeviceSessionTest, FailedOpenIsShownAndLeavesNoDeviceOpen) {
    bus.failCall(ApiFunction::Open, 1, kInjectedCode);
    EXPECT_FALSE(session.open(0));
    EXPECT_EQ(window.message1, "QVDFU_Open command failed.");
    EXPECT_EQ(window.message2, kInjectedCodeLine);
    EXPECT_EQ(state.DeviceHandle.handle(), 0u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"Open 0"}));
}

// The only row stores index 2 at position 0, so Open 2 shows that the row's stored index, not its
// position, is opened.
TEST_F(DeviceSessionTest, OpensTheDeviceIndexOfTheSelectedRow) {
    bus.attach({.productId = 0x0001});
    bus.attach();
    window.rows = {{"only row", 2}};
    window.selectedRow = 0;
    logic.LstBxDFUDevicesClick();
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().front(), "Open 2");
}

// The window's end closes a device that a failed close left open, once and without a message.
TEST_F(DeviceSessionTest, WindowEndClosesALeftOpenDeviceOnceAndSilently) {
    // Nothing is open here, so ending the window sends no call.
    start();
    logic.FormDestroy();
    EXPECT_TRUE(calls().empty());

    // The click's close fails and leaves the device open; the window end closes it and the earlier
    // message stays.
    bus.failCall(ApiFunction::Close, 1, kInjectedCode);
    logic.LstBxDFUDevicesClick();
    ASSERT_EQ(window.message1, "QVDFU_Close command failed.");
    bus.clearLog();
    logic.FormDestroy();
    EXPECT_EQ(calls(), (std::vector<std::string>{"Close"}));
    EXPECT_EQ(window.message1, "QVDFU_Close command failed.");
}

// When that close fails too, the handle still ends there: nothing is sent to the device afterwards.
TEST_F(DeviceSessionTest, AFailedCloseAtTheWindowEndIsTheLastCall) {
    start();
    bus.failCall(ApiFunction::Close, 1, kInjectedCode);
    logic.LstBxDFUDevicesClick();
    ASSERT_EQ(window.message1, "QVDFU_Close command failed.");
    // The window end's close fails too; the second FormDestroy adds no call.
    bus.failCall(ApiFunction::Close, 1, kInjectedCode);
    bus.clearLog();
    logic.FormDestroy();
    logic.FormDestroy();
    EXPECT_EQ(calls(), (std::vector<std::string>{"Close"}));
}

}  // namespace
