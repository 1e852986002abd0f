// SPDX-License-Identifier: MIT
// What only the simulated bus offers: fault injection, the call log, hot-plug at run time, latency.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DeviceNotifications.h"
#include "platform/WindowMessages.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "uQV8DFU.h"
#include "vondrel/Settings.h"

namespace {

using qv8dfu::sim::ApiFunction;
using qv8dfu::sim::CallRecord;
using qv8dfu::sim::DeviceId;
using qv8dfu::sim::DeviceSpec;
using qv8dfu::sim::SimulatedBus;

// Each test gets the active bus on its own virtual clock, with one default device attached.
// TearDown closes any handle still held. It then returns the bus to the steady clock, because
// clock_ is destroyed with the fixture while the bus lives on.
class SimulatedBusTest : public testing::Test {
  protected:
    void SetUp() override {
        bus_.setClock(clock_);
        // Being the only device, device_ is the one that QVDFU_Open(0) in open() reaches.
        device_ = bus_.attach();
    }

    void TearDown() override {
        // handle_ is 0 when nothing is open, because a failed Open writes 0. A test that closes
        // its own handle sets handle_ back to 0 so it is not closed twice here.
        if (handle_ != 0) {
            QVDFU_Close(&handle_);
        }
        bus_.setClock(platform::steadyClock());
    }

    // ASSERT_EQ in a void helper returns only from open(), not from the test; a failure still
    // marks the test failed.
    void open() { ASSERT_EQ(QVDFU_Open(0, &handle_), QVDFU_SUCCESS); }

    // Returns the raw result rather than asserting it, so tests can expect failures as well as
    // success.
    std::uint32_t getstatus(DfuStatus& status) { return QVDFU_Getstatus(&handle_, &status); }

    // Every test in this file drives this same bus through the QVDFU_ functions, and inspects it
    // through its simulator-only calls.
    SimulatedBus& bus_ = SimulatedBus::activate();
    platform::VirtualClock clock_;
    DeviceId device_ = 0;
    std::uint32_t handle_ = 0;
};

// --- fault injection ---

TEST_F(SimulatedBusTest, FailCallFailsOnlyTheNthCallOfThatFunction) {
    open();
    // The count belongs to Upload alone: the second Upload fails with QVDFU_ERROR_IO, while the
    // first and third Upload succeed, as does the Getstatus before them.
    bus_.failCall(ApiFunction::Upload, 2, QVDFU_ERROR_IO);
    std::uint8_t bytes[8];
    DfuStatus status;
    EXPECT_EQ(getstatus(status), QVDFU_SUCCESS) << "another function is not counted";
    EXPECT_EQ(QVDFU_Upload(&handle_, bytes, 8, 0xEFF3), QVDFU_SUCCESS);
    EXPECT_EQ(QVDFU_Upload(&handle_, bytes, 8, 0xEFF3), QVDFU_ERROR_IO);
    EXPECT_EQ(QVDFU_Upload(&handle_, bytes, 8, 0xEFF3), QVDFU_SUCCESS);
}

TEST_F(SimulatedBusTest, AnInjectedFailureDoesNotReachTheDevice) {
    struct Case {
        ApiFunction function;
        std::function<std::uint32_t(std::uint32_t*)> call;
    };
    // The bytes sent do not matter, because the failed call must not reach the device.
    const std::uint8_t key[2] = {0, 0};
    const std::vector<Case> cases = {
        {ApiFunction::Dnload, [&](std::uint32_t* h) { return QVDFU_Dnload(h, key, 2, 0xFFFE); }},
        {ApiFunction::Clrstatus, QVDFU_Clrstatus},
        {ApiFunction::Abort, QVDFU_Abort},
    };
    open();
    // Each case arms a failure for a different function, so each armed failure is used up by that
    // case's own call. Afterwards the device is still in dfuIDLE with status OK, which shows it
    // saw no request.
    for (const Case& c : cases) {
        SCOPED_TRACE(qv8dfu::sim::functionName(c.function));
        bus_.failCall(c.function, 1, QVDFU_ERROR_TIMEOUT);
        EXPECT_EQ(c.call(&handle_), QVDFU_ERROR_TIMEOUT);
        EXPECT_EQ(bus_.status(device_).bState, dfuIDLE);
        EXPECT_EQ(bus_.status(device_).bStatus, DFU_STATUS_OK);
    }
}

TEST_F(SimulatedBusTest, FailedOpenWritesZeroAndAFailedCloseKeepsTheHandleOpen) {
    bus_.failCall(ApiFunction::Open, 1, QVDFU_ERROR_ACCESS_DENIED);
    // Starts from a non-zero value so the test can see that the failed Open overwrites it with 0
    // instead of leaving it as it was.
    handle_ = 1234;
    EXPECT_EQ(QVDFU_Open(0, &handle_), QVDFU_ERROR_ACCESS_DENIED);
    EXPECT_EQ(handle_, 0u);
    open();
    // held records the handle value, to show that the failed Close leaves it in place.
    std::uint32_t held = handle_;
    bus_.failCall(ApiFunction::Close, 1, QVDFU_ERROR_IO);
    EXPECT_EQ(QVDFU_Close(&handle_), QVDFU_ERROR_IO);
    EXPECT_EQ(handle_, held);
    DfuStatus status;
    EXPECT_EQ(getstatus(status), QVDFU_SUCCESS) << "the handle still works after the failed close";
}

TEST_F(SimulatedBusTest, ReportStatusReportsWithoutChangingTheDevice) {
    open();
    bus_.setState(device_, dfuDNLOAD_SYNC);
    // Replaces only the next status reply with this canned one; the device's own state stays
    // dfuDNLOAD_SYNC. The poll timeout bytes are read low byte first: 0x10 + 0x27·256 + 0x00·65536
    // = 16 + 9984 = 10000 ms, which is what PollTimeout returns.
    bus_.reportStatus(1, DfuStatus{DFU_STATUS_errWRITE, {0x10, 0x27, 0x00}, dfuERROR, 0});
    DfuStatus status{};
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    EXPECT_EQ(status.bStatus, DFU_STATUS_errWRITE);
    EXPECT_EQ(status.bState, dfuERROR);
    EXPECT_EQ(QVDFU_PollTimeout(&status), 10000u);
    // The device did not see that status read: it still waits for its first one.
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    // This second read is the first one the device answers itself, and a status read in
    // dfuDNLOAD_SYNC moves it to dfuDNBUSY.
    EXPECT_EQ(status.bState, dfuDNBUSY);
}

TEST_F(SimulatedBusTest, StalledRequestFailsAndPutsTheDeviceInError) {
    open();
    // The second request that reaches the device after this point stalls. Getstatus is the first,
    // so Abort is the one that fails. The stall leaves the device in dfuERROR with errSTALLEDPKT,
    // as the status read after it shows.
    bus_.stallRequest(device_, 2);
    DfuStatus status{};
    EXPECT_EQ(getstatus(status), QVDFU_SUCCESS);
    EXPECT_EQ(QVDFU_Abort(&handle_), QVDFU_ERROR_STALL);
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    EXPECT_EQ(status.bState, dfuERROR);
    EXPECT_EQ(status.bStatus, DFU_STATUS_errSTALLEDPKT);
}

TEST_F(SimulatedBusTest, SetStateIsWhatTheNextStatusReports) {
    open();
    // Sets both the state and the status that the next read reports; nothing about the device
    // changes until a request does it.
    bus_.setState(device_, dfuIDLE, DFU_STATUS_errVERIFY);
    DfuStatus status{};
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    EXPECT_EQ(status.bState, dfuIDLE);
    EXPECT_EQ(status.bStatus, DFU_STATUS_errVERIFY);
    // An abort brings it back to dfuIDLE with status OK.
    ASSERT_EQ(QVDFU_Abort(&handle_), QVDFU_SUCCESS);
    EXPECT_EQ(bus_.status(device_).bStatus, DFU_STATUS_OK);
}

TEST_F(SimulatedBusTest, CountsOfZeroAndUnknownDevicesAreRefused) {
    // A count of 0 could never match a call, so it is refused with std::invalid_argument instead
    // of being accepted silently.
    EXPECT_THROW(bus_.failCall(ApiFunction::Open, 0, QVDFU_ERROR_IO), std::invalid_argument);
    EXPECT_THROW(bus_.stallRequest(device_, 0), std::invalid_argument);
    // device_ + 100 names no attached device, so memory() throws.
    EXPECT_THROW(bus_.memory(device_ + 100, 0, 1), std::invalid_argument);
    DeviceSpec tooLarge;
    tooLarge.flashKb = 256;
    // A 256 KB flash is refused at attach time, before any device exists for it.
    EXPECT_THROW(bus_.attach(tooLarge), std::invalid_argument);
}

TEST_F(SimulatedBusTest, ACorruptedByteIsFlippedOnceWhileTheDownloadSucceeds) {
    open();
    // Marks the byte at 0xC003 to be programmed wrong, while the device still reports success for
    // the download that writes it.
    bus_.corruptProgrammedByte(device_, 0xC003);
    const std::uint8_t key[] = {vondrel::kEraseUnlockKey[0], vondrel::kEraseUnlockKey[1]};
    const std::uint8_t block[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    DfuStatus status;
    // Each download is followed by two status reads. The first finds the device busy, and the
    // second finds it back in dfuDNLOAD_IDLE, which the loop checks.
    ASSERT_EQ(QVDFU_Dnload(&handle_, key, 2, 0xFFFD), QVDFU_SUCCESS);
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    for (std::uint16_t address : {std::uint16_t{0xC000}, std::uint16_t{0xC008}}) {
        ASSERT_EQ(QVDFU_Dnload(&handle_, block, 8, address), QVDFU_SUCCESS);
        ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
        ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
        EXPECT_EQ(status.bStatus, DFU_STATUS_OK);
        EXPECT_EQ(status.bState, dfuDNLOAD_IDLE);
    }
    // Block byte 3 is 0x13, but 0xC003 reads 0x12, one bit (0x01) flipped. The second block at
    // 0xC008 comes out intact, so the corruption is applied once, not to every write.
    EXPECT_EQ(bus_.memory(device_, 0xC000, 8),
              (std::vector<std::uint8_t>{0x10, 0x11, 0x12, 0x12, 0x14, 0x15, 0x16, 0x17}));
    EXPECT_EQ(bus_.memory(device_, 0xC008, 8), std::vector<std::uint8_t>(block, block + 8));
}

TEST_F(SimulatedBusTest, PortPathsNameTheLowestFreePortOfBusZero) {
    // device_ holds port 0-1, second takes 0-2 and the next attach takes 0-3. Detaching second
    // frees port 2, which the last attach takes, and that device is listed after the others.
    DeviceId second = bus_.attach();
    bus_.attach();
    bus_.detach(second);
    bus_.attach();  // takes port 2 again, at index 2
    std::uint32_t count = 0;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, 0, 0), QVDFU_SUCCESS);
    std::vector<std::string> paths;
    for (std::uint32_t index = 0; index < count; ++index) {
        // 16 bytes is enough for the three-character paths here plus the terminating zero.
        char path[16];
        ASSERT_EQ(QVDFU_GetPortPath(index, path, sizeof path), QVDFU_SUCCESS);
        paths.emplace_back(path);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"0-1", "0-3", "0-2"}));

    // A 3-byte buffer receives two characters and a terminating zero, so "0-1" is cut to "0-" and
    // the call still succeeds.
    char cut[3] = {'x', 'x', 'x'};
    EXPECT_EQ(QVDFU_GetPortPath(0, cut, sizeof cut), QVDFU_SUCCESS);
    EXPECT_STREQ(cut, "0-");
    // An index equal to count is one past the last device: the call fails and the buffer keeps its
    // old text.
    char untouched[4] = "abc";
    EXPECT_EQ(QVDFU_GetPortPath(count, untouched, sizeof untouched), QVDFU_ERROR_NO_SUCH_DEVICE);
    EXPECT_STREQ(untouched, "abc");
    // A null buffer and a size of 0 are both refused before anything is written.
    EXPECT_EQ(QVDFU_GetPortPath(0, nullptr, 8), QVDFU_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(QVDFU_GetPortPath(0, untouched, 0), QVDFU_ERROR_INVALID_ARGUMENT);
}

// --- devices that go away ---

TEST_F(SimulatedBusTest, DeviceThatVanishesFailsEveryRequestWithDeviceGone) {
    open();
    // The device disappears after its first request. The next Getstatus still succeeds, and only
    // then does the bus list nothing attached.
    bus_.vanishAfter(device_, 1);
    DfuStatus status;
    std::uint8_t bytes[8] = {};
    EXPECT_EQ(getstatus(status), QVDFU_SUCCESS);
    EXPECT_TRUE(bus_.attached().empty());
    // Once the device is gone, each request on the open handle fails with DEVICE_GONE rather than
    // a stall or timeout.
    EXPECT_EQ(getstatus(status), QVDFU_ERROR_DEVICE_GONE);
    EXPECT_EQ(QVDFU_Upload(&handle_, bytes, 8, 0), QVDFU_ERROR_DEVICE_GONE);
    EXPECT_EQ(QVDFU_Dnload(&handle_, bytes, 8, 0xE000), QVDFU_ERROR_DEVICE_GONE);
    EXPECT_EQ(QVDFU_Clrstatus(&handle_), QVDFU_ERROR_DEVICE_GONE);
    EXPECT_EQ(QVDFU_Abort(&handle_), QVDFU_ERROR_DEVICE_GONE);
    // A device that has gone closes without complaint; its list entry is stale until the next look.
    EXPECT_EQ(QVDFU_Close(&handle_), QVDFU_SUCCESS);
    // Reset by hand because the Close above already released the handle, so TearDown must not
    // close it again.
    handle_ = 0;
    // With the device gone, index 0 cannot be opened, even before the list is looked at again.
    EXPECT_EQ(QVDFU_Open(0, &handle_), QVDFU_ERROR_NO_SUCH_DEVICE);
    // Starts at 1 so the test can see the count overwritten with 0.
    std::uint32_t count = 1;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, 0, WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    EXPECT_EQ(count, 0u);
}

TEST_F(SimulatedBusTest, DeviceIndexesFollowTheLastLookAtTheDevices) {
    DeviceSpec second;
    second.productId = 0x5678;
    std::uint32_t count = 0;
    // This look fixes the device indexes; a device attached after it has no index until the
    // library looks again.
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, 0, WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    DeviceId later = bus_.attach(second);
    std::uint8_t descriptor[18];
    EXPECT_EQ(QVDFU_GetDeviceDescriptor(1, descriptor), QVDFU_ERROR_NO_SUCH_DEVICE) << "not looked at yet";
    // A device-change notice counts as a new look, after which index 1 exists.
    ASSERT_EQ(QVDFU_HandleDeviceChange(platform::DBT_DEVICEARRIVAL, 0), QVDFU_SUCCESS);
    ASSERT_EQ(QVDFU_GetDeviceDescriptor(1, descriptor), QVDFU_SUCCESS);
    // In a USB device descriptor, bytes 10 and 11 hold the product ID, low byte first: 0x78 | 0x56
    // << 8 = 0x5678.
    EXPECT_EQ(descriptor[10] | descriptor[11] << 8, 0x5678);

    std::uint32_t handle = 0;
    ASSERT_EQ(QVDFU_Open(1, &handle), QVDFU_SUCCESS);
    bus_.detach(device_);
    // The removal notice makes the library look again, so indexes shift down while the open handle
    // stays bound to its own device.
    ASSERT_EQ(QVDFU_HandleDeviceChange(platform::DBT_DEVICEREMOVECOMPLETE, 0), QVDFU_SUCCESS);
    ASSERT_EQ(QVDFU_GetDeviceDescriptor(0, descriptor), QVDFU_SUCCESS);
    EXPECT_EQ(descriptor[10] | descriptor[11] << 8, 0x5678) << "the remaining device moved to index 0";
    DfuStatus status;
    EXPECT_EQ(QVDFU_Getstatus(&handle, &status), QVDFU_SUCCESS) << "an open handle keeps its device";
    EXPECT_EQ(QVDFU_Close(&handle), QVDFU_SUCCESS);
    // later is attached by this test, so the test detaches it itself.
    bus_.detach(later);
}

// --- hot-plug ---

class HotPlugTest : public SimulatedBusTest {
  protected:
    void SetUp() override {
        SimulatedBusTest::SetUp();
        // Registers the window for device-interface notices of the DFU class, so attaches and
        // detaches on the bus post WM_DEVICECHANGE to queue_.
        platform::DEV_BROADCAST_DEVICEINTERFACE_A filter;
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = platform::DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = platform::kDfuDeviceInterfaceClass;
        ASSERT_NE(platform::RegisterDeviceNotificationA(window_.handle(), &filter,
                                                        platform::DEVICE_NOTIFY_WINDOW_HANDLE),
                  0u);
    }

    // Runs the window's message loop as the program's window does: every WM_DEVICECHANGE goes to the
    // library. Returns the messages in the order handled.
    std::vector<platform::WindowMessage> dispatch() {
        std::vector<platform::WindowMessage> handled;
        // Messages posted while one is handled, such as WM_DFU_DEVICES_CHANGED after a
        // WM_DEVICECHANGE, come back in the same call, as the tests below expect.
        queue_.dispatchAll([&](const platform::WindowMessage& message) {
            handled.push_back(message);
            if (message.message == platform::WM_DEVICECHANGE) {
                EXPECT_EQ(QVDFU_HandleDeviceChange(message.wParam, message.lParam), QVDFU_SUCCESS);
            }
        });
        return handled;
    }

    // Declared before window_, so queue_ is constructed first and the registration can attach to
    // it; destruction runs in the reverse order.
    platform::MessageQueue queue_;
    platform::WindowRegistration window_{queue_};
};

TEST_F(HotPlugTest, PlugAndUnplugReachTheWindowThatCountedTheDevices) {
    std::uint32_t count = 0;
    // Counting with a window and a message number is what subscribes that window to changes in the
    // set of devices.
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    DeviceId plugged = bus_.attach();
    EXPECT_EQ(dispatch(), (std::vector<platform::WindowMessage>{
                              {platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0},
                              {WM_DFU_DEVICES_CHANGED, 0, 0}}));
    bus_.detach(plugged);
    EXPECT_EQ(dispatch(), (std::vector<platform::WindowMessage>{
                              {platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0},
                              {WM_DFU_DEVICES_CHANGED, 0, 0}}));
}

TEST_F(HotPlugTest, NoMessageWhenTheSetOfDevicesIsUnchanged) {
    std::uint32_t count = 0;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    // An arrival notice when no device has arrived leaves the set unchanged, so nothing is posted.
    ASSERT_EQ(QVDFU_HandleDeviceChange(platform::DBT_DEVICEARRIVAL, 0), QVDFU_SUCCESS);
    EXPECT_EQ(queue_.pending(), 0u);
}

TEST_F(HotPlugTest, TheLastCountNamesTheWindowAndZeroNamesNone) {
    std::uint32_t count = 0;
    // The message number given with the last count is the one posted, here 0x0400 in place of
    // WM_DFU_DEVICES_CHANGED.
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), 0x0400), QVDFU_SUCCESS);
    DeviceId plugged = bus_.attach();
    EXPECT_EQ(dispatch().back(), (platform::WindowMessage{0x0400, 0, 0}));
    // A count with window 0 drops the subscription, so the later removal brings only the system's
    // WM_DEVICECHANGE.
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, 0, WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    bus_.detach(plugged);
    EXPECT_EQ(dispatch(), (std::vector<platform::WindowMessage>{
                              {platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0}}));
}

TEST_F(HotPlugTest, AVanishedDeviceIsReportedToo) {
    std::uint32_t count = 0;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    open();
    // A device that vanishes during a request notifies the window just as a detach does.
    bus_.vanishAfter(device_, 1);
    DfuStatus status;
    EXPECT_EQ(getstatus(status), QVDFU_SUCCESS);
    EXPECT_EQ(dispatch().back(), (platform::WindowMessage{WM_DFU_DEVICES_CHANGED, 0, 0}));
}

TEST_F(HotPlugTest, PlugEventsFromAnotherThreadMeetCallsOnTheWindowThread) {
    std::uint32_t count = 0;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    open();
    constexpr int kPlugs = 50;
    // The watcher plugs and unplugs a device 50 times on its own thread. Meanwhile this thread
    // keeps making requests on the open handle and running the message loop, and each request must
    // succeed.
    std::thread watcher([this] {
        for (int i = 0; i < kPlugs; ++i) {
            bus_.detach(bus_.attach());
        }
    });
    DfuStatus status;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
        dispatch();
    }
    watcher.join();
    // A last dispatch after the join handles the notices from the final plugs; the recount then
    // finds only device_.
    dispatch();
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    EXPECT_EQ(count, 1u);
}

// A window whose message handler rebuilds its rows from the library, as the program's list does: each
// row keeps the device index it was listed under and the vendor ID that it shows.
class ListingWindowTest : public SimulatedBusTest {
  protected:
    void SetUp() override {
        SimulatedBusTest::SetUp();
        // Replaces the default device with two devices of known vendor IDs. Because alpha_ is
        // attached first, it lists at index 0.
        bus_.detach(device_);
        alpha_ = bus_.attach(withVendor(0xAAAA));
        bus_.attach(withVendor(0xBBBB));
        refresh();
    }

    void refresh() {
        std::uint32_t count = 0;
        // Each refresh counts with the window again, so the subscription stays on this window and
        // message.
        ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
        rows_.clear();
        for (std::uint32_t index = 0; index < count; ++index) {
            rows_.push_back(vendorOf(index));
        }
    }

    static DeviceSpec withVendor(std::uint16_t vendorId) {
        DeviceSpec spec;
        spec.vendorId = vendorId;
        return spec;
    }

    static std::uint32_t vendorOf(std::uint32_t index) {
        // Zeroed, so a failed descriptor read yields vendor 0 rather than leftover bytes.
        std::uint8_t descriptor[18] = {};
        EXPECT_EQ(QVDFU_GetDeviceDescriptor(index, descriptor), QVDFU_SUCCESS);
        // In a USB device descriptor, bytes 8 and 9 hold the vendor ID, low byte first.
        return static_cast<std::uint32_t>(descriptor[8] | descriptor[9] << 8);
    }

    // The window's handler reacts to WM_DFU_DEVICES_CHANGED by rebuilding rows_ from the library,
    // just as the program's list does.
    platform::MessageQueue queue_{[this](const platform::WindowMessage& message) {
        if (message.message == WM_DFU_DEVICES_CHANGED) {
            refresh();
        }
    }};
    platform::WindowRegistration window_{queue_};
    DeviceId alpha_ = 0;
    std::vector<std::uint32_t> rows_;
};

// The first board leaves and the second moves to index 0. Handled on the window's thread, the change
// rebuilds the rows before the call returns, so that a click on row 0 that comes next (any input event
// before the window's queue runs) opens the board that row 0 shows.
TEST_F(ListingWindowTest, OnTheWindowsThreadTheRowsAreRebuiltBeforeTheCallReturns) {
    ASSERT_EQ(rows_, (std::vector<std::uint32_t>{0xAAAA, 0xBBBB}));
    bus_.detach(alpha_);
    // The call runs on the test's thread, which is the window's own, so the library runs the
    // handler inside it and rows_ is rebuilt before it returns.
    ASSERT_EQ(QVDFU_HandleDeviceChange(platform::DBT_DEVICEREMOVECOMPLETE, 0), QVDFU_SUCCESS);

    ASSERT_EQ(rows_, (std::vector<std::uint32_t>{0xBBBB}));
    EXPECT_EQ(vendorOf(0), rows_[0]) << "row 0 names the board at index 0";
}

// From any other thread the library cannot run the window's handler: the message waits in the queue.
TEST_F(ListingWindowTest, FromAnotherThreadTheMessageIsPosted) {
    bus_.detach(alpha_);
    // From a thread other than the window's, the call still succeeds, but the handler does not
    // run.
    std::thread([] {
        EXPECT_EQ(QVDFU_HandleDeviceChange(platform::DBT_DEVICEREMOVECOMPLETE, 0), QVDFU_SUCCESS);
    }).join();
    EXPECT_EQ(rows_.size(), 2u) << "the handler ran on the wrong thread";
    std::vector<platform::WindowMessage> handled;
    // Recording each message the queue dispatches shows that the devices-changed notice was
    // queued, to be handled later.
    queue_.dispatchAll([&](const platform::WindowMessage& message) { handled.push_back(message); });
    EXPECT_NE(
        std::find(handled.begin(), handled.end(), platform::WindowMessage{WM_DFU_DEVICES_CHANGED, 0, 0}),
        handled.end());
}

// A memory stick: a USB device without a DFU interface.
DeviceSpec memoryStick() {
    DeviceSpec spec;
    // With no DFU interface, the device is outside the class the windows register for and the
    // library counts.
    spec.dfuInterface = false;
    spec.vendorId = 0x5555;
    return spec;
}

TEST_F(HotPlugTest, ADeviceWithoutADfuInterfaceIsNeitherCountedNorWatched) {
    std::uint32_t count = 0;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    ASSERT_EQ(count, 1u);
    DeviceId stick = bus_.attach(memoryStick());
    // The stick raises no notice for the DFU device class.
    EXPECT_TRUE(dispatch().empty()) << "the stick's arrival was reported";
    // Even a direct arrival notice finds the same set of DFU devices, so no devices-changed
    // message follows.
    ASSERT_EQ(QVDFU_HandleDeviceChange(platform::DBT_DEVICEARRIVAL, 0), QVDFU_SUCCESS);
    EXPECT_TRUE(dispatch().empty()) << "the stick changed the set of devices";
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, window_.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    EXPECT_EQ(count, 1u);
    bus_.detach(stick);
    EXPECT_TRUE(dispatch().empty()) << "the stick's departure was reported";
}

// A stick plugged in before a board takes no device index: the board is device 0, and there is no
// device 1 to open.
TEST_F(SimulatedBusTest, ADeviceWithoutADfuInterfaceTakesNoIndex) {
    bus_.detach(device_);
    // Only the stick is present when the board is attached, so any index the stick took would push
    // the board to index 1.
    bus_.attach(memoryStick());
    DeviceSpec board;
    board.vendorId = 0x2222;
    device_ = bus_.attach(board);
    std::uint32_t count = 0;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, 0, 0), QVDFU_SUCCESS);
    EXPECT_EQ(count, 1u);
    std::uint8_t descriptor[18] = {};
    ASSERT_EQ(QVDFU_GetDeviceDescriptor(0, descriptor), QVDFU_SUCCESS);
    EXPECT_EQ(descriptor[8] | descriptor[9] << 8, 0x2222);
    std::uint32_t handle = 0;
    EXPECT_EQ(QVDFU_Open(1, &handle), QVDFU_ERROR_NO_SUCH_DEVICE);
}

// --- the departure mark ---

TEST_F(SimulatedBusTest, CheckAttachedFollowsTheDeviceAndIsNoRequest) {
    open();
    // The device stalls the next request that reaches it: asking whether it is attached must not be one.
    bus_.stallRequest(device_, 1);
    // CheckAttached answers without sending a request to the device, so the armed stall is still
    // there for the Getstatus after it.
    EXPECT_EQ(QVDFU_CheckAttached(&handle_), QVDFU_SUCCESS);
    DfuStatus status;
    EXPECT_EQ(getstatus(status), QVDFU_ERROR_STALL);
    bus_.detach(device_);
    EXPECT_EQ(QVDFU_CheckAttached(&handle_), QVDFU_ERROR_DEVICE_GONE);
    // No Open ever returned this value, so the check reports NOT_OPEN, not DEVICE_GONE.
    std::uint32_t neverOpened = 0xBAD;
    EXPECT_EQ(QVDFU_CheckAttached(&neverOpened), QVDFU_ERROR_NOT_OPEN);
    EXPECT_EQ(QVDFU_CheckAttached(nullptr), QVDFU_ERROR_INVALID_ARGUMENT);
}

// --- the call log ---

TEST_F(SimulatedBusTest, CallLogRecordsEveryCallWithItsArgumentsAndResult) {
    // The log is cleared before open(), so the Open call is its first record.
    bus_.clearLog();
    open();
    std::uint8_t received[4];
    const std::uint8_t sent[3] = {1, 2, 3};
    QVDFU_Upload(&handle_, received, 4, 0xEFF3);
    QVDFU_Abort(&handle_);
    QVDFU_Dnload(&handle_, sent, 3, 0xE000);
    // A null receive buffer is refused with INVALID_ARGUMENT, yet the call is still logged, with
    // its length and no data.
    QVDFU_Upload(&handle_, nullptr, 4, 0xEFF3);
    std::vector<CallRecord> log = bus_.callLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].function, ApiFunction::Open);
    EXPECT_EQ(log[0].index, 0u);
    EXPECT_TRUE(log[1].is(ApiFunction::Upload, 0xEFF3));
    EXPECT_EQ(log[1].length, 4u);
    // An Upload's record holds the bytes it returned, and a Dnload's record holds the bytes it
    // sent.
    EXPECT_EQ(log[1].data, (std::vector<std::uint8_t>{0xED, 0x00, 18, 0xEE}));
    EXPECT_EQ(log[2].function, ApiFunction::Abort);
    EXPECT_TRUE(log[3].is(ApiFunction::Dnload, 0xE000));
    EXPECT_EQ(log[3].data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(log[3].result, QVDFU_SUCCESS);
    EXPECT_EQ(log[4].result, QVDFU_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(log[4].data.empty());
    EXPECT_STREQ(qv8dfu::sim::functionName(log[2].function), "QVDFU_Abort");
}

TEST_F(SimulatedBusTest, PortPathsAndDepartureChecksAreLoggedAndCanBeFailed) {
    open();
    // Cleared after open(), so the log holds just the four calls below.
    bus_.clearLog();
    bus_.failCall(ApiFunction::GetPortPath, 1, QVDFU_ERROR_IO);
    bus_.failCall(ApiFunction::CheckAttached, 1, QVDFU_ERROR_DEVICE_GONE);
    char path[8] = "abc";
    EXPECT_EQ(QVDFU_GetPortPath(0, path, sizeof path), QVDFU_ERROR_IO);
    // A GetPortPath failure injected this way leaves the caller's buffer as it was.
    EXPECT_STREQ(path, "abc");
    EXPECT_EQ(QVDFU_GetPortPath(0, path, sizeof path), QVDFU_SUCCESS);
    EXPECT_STREQ(path, "0-1");
    EXPECT_EQ(QVDFU_CheckAttached(&handle_), QVDFU_ERROR_DEVICE_GONE);
    // The injected DEVICE_GONE was a one-off: the device is still attached, so the next check
    // passes.
    EXPECT_EQ(QVDFU_CheckAttached(&handle_), QVDFU_SUCCESS);
    std::vector<CallRecord> log = bus_.callLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].function, ApiFunction::GetPortPath);
    EXPECT_EQ(log[0].result, QVDFU_ERROR_IO);
    EXPECT_EQ(log[1].function, ApiFunction::GetPortPath);
    EXPECT_EQ(log[1].index, 0u);
    EXPECT_EQ(log[2].function, ApiFunction::CheckAttached);
    EXPECT_EQ(log[2].result, QVDFU_ERROR_DEVICE_GONE);
    EXPECT_EQ(log[3].function, ApiFunction::CheckAttached);
    EXPECT_EQ(log[3].result, QVDFU_SUCCESS);
}

TEST_F(SimulatedBusTest, CallLogCanBeTurnedOff) {
    // With logging off, even the Open call leaves no record.
    bus_.setCallLogEnabled(false);
    open();
    EXPECT_TRUE(bus_.callLog().empty());
}

// --- timing ---

TEST_F(SimulatedBusTest, LatencyIsScheduledFromThePreviousDeadline) {
    open();
    // Each request takes 1000 µs on the virtual clock, timed from the previous request's deadline,
    // not from when the caller asks.
    bus_.setLatency(std::chrono::microseconds(1000));
    auto start = clock_.now();
    DfuStatus status;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
        // The caller's own time between requests is absorbed, not added.
        clock_.advance(std::chrono::microseconds(300));
    }
    // Deadlines fall at 1000, 2000, and so on up to 10000 µs. The 300 µs after each request fall
    // inside the next request's wait, so only the last 300 µs adds: 10 × 1000 + 300.
    EXPECT_EQ(clock_.now() - start, std::chrono::microseconds(10 * 1000 + 300));
    EXPECT_TRUE(clock_.sleeps().empty()) << "request latency is no sleep of the program";
}

TEST_F(SimulatedBusTest, LatencyStartsAfreshAfterAPause) {
    open();
    bus_.setLatency(std::chrono::microseconds(1000));
    DfuStatus status;
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    // After a 1 s pause the previous deadline is long past, so the next request waits a full 1000
    // µs from now, not zero.
    clock_.advance(std::chrono::seconds(1));
    auto before = clock_.now();
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    EXPECT_EQ(clock_.now() - before, std::chrono::microseconds(1000));
}

TEST_F(SimulatedBusTest, StatusShowsWhatTheNextStatusReadWillSee) {
    DeviceSpec slow;
    // Sets the poll timeout the device reports while it programs a block to 20 ms.
    slow.programPollTimeoutMs = 20;
    bus_.detach(device_);
    device_ = bus_.attach(slow);
    open();
    const std::uint8_t block[8] = {};
    ASSERT_EQ(QVDFU_Dnload(&handle_, block, 8, 0xE000), QVDFU_SUCCESS);
    // status() predicts the next reply without using it up; the real read that follows must match
    // it.
    DfuStatus predicted = bus_.status(device_);
    EXPECT_EQ(predicted.bState, dfuDNBUSY);
    EXPECT_EQ(QVDFU_PollTimeout(&predicted), 20u);
    DfuStatus status{};
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    // memcmp compares the two DfuStatus values byte for byte, so any field that differs fails the
    // check.
    EXPECT_EQ(std::memcmp(&status, &predicted, sizeof status), 0)
        << "looking changed what the device reports";
}

// A status read that comes before the busy time is over waits on the bus until the device has finished,
// so the host is slowed down, not failed; no sleep of the host's is recorded for it.
TEST_F(SimulatedBusTest, EarlyStatusReadIsAnsweredWhenTheDeviceHasFinished) {
    DeviceSpec slow;
    // Sets the busy time the device reports after the key download below to 250 ms.
    slow.erasePollTimeoutMs = 250;
    bus_.detach(device_);
    device_ = bus_.attach(slow);
    open();
    const std::uint8_t key[2] = {vondrel::kEraseUnlockKey[0], vondrel::kEraseUnlockKey[1]};
    ASSERT_EQ(QVDFU_Dnload(&handle_, key, 2, 0xFFFE), QVDFU_SUCCESS);
    DfuStatus status{};
    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    ASSERT_EQ(status.bState, dfuDNBUSY);
    auto busySince = clock_.now();
    // Only 200 of the 250 ms pass before the next read.
    clock_.advance(std::chrono::milliseconds(200));

    ASSERT_EQ(getstatus(status), QVDFU_SUCCESS);
    EXPECT_EQ(status.bState, dfuDNLOAD_IDLE);
    // The read waited out the remaining 50 ms on the virtual clock: 200 + 50 = 250 ms after
    // busySince.
    EXPECT_EQ(clock_.now() - busySince, std::chrono::milliseconds(250));
    EXPECT_TRUE(clock_.sleeps().empty());
}

}  // namespace
