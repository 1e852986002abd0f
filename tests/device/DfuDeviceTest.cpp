// SPDX-License-Identifier: MIT
// The C++ layer over the device library: every call's result names the call and carries its code, and
// each device object owns its own handle and closes it once.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <tuple>
#include <vector>

#include "dfu/Device.h"
#include "qv8dfu/sim/SimulatedBus.h"

namespace {

using qv8dfu::sim::ApiFunction;
using qv8dfu::sim::CallRecord;

// Failure code injected into the simulated library; results must carry it back unchanged.
constexpr std::uint32_t kInjectedCode = 0x00C0FFEE;

class DfuDeviceTest : public ::testing::Test {
  protected:
    // Reduces the bus's call log to the functions called, in order, for comparing sequences.
    std::vector<ApiFunction> functionsCalled() const {
        std::vector<ApiFunction> functions;
        for (const CallRecord& call : bus.callLog()) {
            functions.push_back(call.function);
        }
        return functions;
    }

    // The simulated bus the device library talks to; tests attach devices, script failures and
    // read its log through it.
    qv8dfu::sim::SimulatedBus& bus = qv8dfu::sim::SimulatedBus::activate();
};

struct CallCase {
    dfu::Call call;
    ApiFunction function;
    const char* name;
    // Makes the call; the device has been opened on device 0 (the open case opens it again).
    std::function<dfu::Result(dfu::Device&)> make;
    // The loader's state in which the call succeeds.
    std::uint8_t startState = dfuIDLE;
};

// Built once; one case per library call, the first five through free functions that ignore the
// device, the rest through Device methods.
const std::vector<CallCase>& everyCall() {
    static const std::vector<CallCase> cases{
        {dfu::Call::EnumGetNbDevices, ApiFunction::EnumGetNbDevices, "QVDFU_EnumGetNbDevices",
         [](dfu::Device&) {
             std::uint32_t count = 0;
             return dfu::enumGetNbDevices(count, 0, 0);
         }},
        {dfu::Call::HandleDeviceChange, ApiFunction::HandleDeviceChange, "QVDFU_HandleDeviceChange",
         [](dfu::Device&) { return dfu::handleDeviceChange(0x0007, 0); }},
        {dfu::Call::GetDeviceDescriptor, ApiFunction::GetDeviceDescriptor, "QVDFU_GetDeviceDescriptor",
         [](dfu::Device&) {
             dfu::DeviceDescriptorBytes bytes{};
             return dfu::getDeviceDescriptor(0, bytes);
         }},
        {dfu::Call::GetStringDescriptor, ApiFunction::GetStringDescriptor, "QVDFU_GetStringDescriptor",
         [](dfu::Device&) {
             std::array<char, 64> text{};
             return dfu::getStringDescriptor(0, 1, text);
         }},
        {dfu::Call::GetPortPath, ApiFunction::GetPortPath, "QVDFU_GetPortPath",
         [](dfu::Device&) {
             std::array<char, 16> path{};
             return dfu::getPortPath(0, path);
         }},
        {dfu::Call::Open, ApiFunction::Open, "QVDFU_Open",
         [](dfu::Device& device) { return device.open(0); }},
        {dfu::Call::Close, ApiFunction::Close, "QVDFU_Close",
         [](dfu::Device& device) { return device.close(); }},
        {dfu::Call::Upload, ApiFunction::Upload, "QVDFU_Upload",
         [](dfu::Device& device) {
             std::array<std::uint8_t, 8> block{};
             return device.upload(block, 0xE000);
         }},
        {dfu::Call::Dnload, ApiFunction::Dnload, "QVDFU_Dnload",
         [](dfu::Device& device) {
             const std::array<std::uint8_t, 8> block{1, 2, 3, 4, 5, 6, 7, 8};
             return device.dnload(block, 0xE000);
         }},
        {dfu::Call::Getstatus, ApiFunction::Getstatus, "QVDFU_Getstatus",
         [](dfu::Device& device) {
             DfuStatus status{};
             return device.getStatus(status);
         }},
        {dfu::Call::Clrstatus, ApiFunction::Clrstatus, "QVDFU_Clrstatus",
         [](dfu::Device& device) { return device.clrStatus(); }, dfuERROR},
        {dfu::Call::Abort, ApiFunction::Abort, "QVDFU_Abort",
         [](dfu::Device& device) { return device.abort(); }},
        {dfu::Call::CheckAttached, ApiFunction::CheckAttached, "QVDFU_CheckAttached",
         [](dfu::Device& device) { return device.checkAttached(); }},
    };
    return cases;
}

TEST_F(DfuDeviceTest, EveryCallHasItsOwnName) {
    // The table lists no Call twice, so matching its size to kCallCount checks that every Call has
    // a name.
    ASSERT_EQ(everyCall().size(), static_cast<std::size_t>(dfu::kCallCount));
    for (const CallCase& c : everyCall()) {
        EXPECT_STREQ(dfu::nameOf(c.call), c.name);
    }
}

// For each call: a success with QVDFU_SUCCESS, then the same call failing with the injected code,
// both naming the call.
TEST_F(DfuDeviceTest, EachResultNamesItsCallAndCarriesTheLibrarysCode) {
    for (const CallCase& c : everyCall()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(&qv8dfu::sim::SimulatedBus::activate(), &bus);  // a fresh bus for each call
        qv8dfu::sim::DeviceId id = bus.attach();
        // dfuERROR comes with a failed status because Clrstatus is the case that starts there;
        // every other case starts idle with an OK status.
        bus.setState(id, c.startState, c.startState == dfuERROR ? DFU_STATUS_errWRITE : DFU_STATUS_OK);
        dfu::Device device;
        ASSERT_TRUE(device.open(0));

        dfu::Result success = c.make(device);
        EXPECT_TRUE(success.succeeded());
        EXPECT_EQ(success.code, QVDFU_SUCCESS);
        EXPECT_EQ(success.call, c.call);

        // Reopens so that the Close case has an open device to fail; only the Open case, already
        // open, may see this open refused.
        ASSERT_TRUE(device.open(0) || c.call == dfu::Call::Open);
        bus.clearLog();
        // The first use of the function after the cleared log fails; the log's first entry shows
        // that the failure came from the library call itself.
        bus.failCall(c.function, 1, kInjectedCode);
        dfu::Result failure = c.make(device);
        EXPECT_FALSE(failure);
        EXPECT_EQ(failure.code, kInjectedCode);
        EXPECT_EQ(failure.call, c.call);
        ASSERT_FALSE(bus.callLog().empty());
        EXPECT_EQ(bus.callLog().front().function, c.function);
    }
}

// Records what a device tells its observer.
class RecordingObserver final : public dfu::RequestObserver {
  public:
    // One entry per reported request: the call, its code, and whether a status came with it.
    struct Seen {
        dfu::Call call;
        std::uint32_t code;
        bool withStatus;
    };

    // The elapsed time is ignored; only whether the status pointer was given is kept.
    void requestDone(const dfu::Result& result, std::chrono::nanoseconds, const DfuStatus* status) override {
        seen.push_back({result.call, result.code, status != nullptr});
    }

    std::vector<Seen> seen;
};

TEST_F(DfuDeviceTest, TheObserverSeesEveryCallOfTheDeviceWithItsResult) {
    qv8dfu::sim::DeviceId id = bus.attach();
    RecordingObserver observer;
    dfu::Device device;
    device.observe(&observer);
    ASSERT_TRUE(device.open(0));
    std::array<std::uint8_t, 8> block{};
    ASSERT_TRUE(device.upload(block, 0xE000));
    DfuStatus status{};
    ASSERT_TRUE(device.getStatus(status));
    // stillAttached goes through CheckAttached, which the observer also sees.
    EXPECT_TRUE(device.stillAttached());
    bus.detach(id);
    // After the detach both the status read and the attach check report DEVICE_GONE, yet closing
    // still succeeds.
    EXPECT_FALSE(device.getStatus(status));
    EXPECT_FALSE(device.stillAttached());
    EXPECT_TRUE(device.close());

    const std::vector<std::tuple<dfu::Call, std::uint32_t, bool>> expected{
        {dfu::Call::Open, QVDFU_SUCCESS, false},
        {dfu::Call::Upload, QVDFU_SUCCESS, false},
        {dfu::Call::Getstatus, QVDFU_SUCCESS, true},  // the status only with a status read that succeeded
        {dfu::Call::CheckAttached, QVDFU_SUCCESS, false},
        {dfu::Call::Getstatus, QVDFU_ERROR_DEVICE_GONE, false},
        {dfu::Call::CheckAttached, QVDFU_ERROR_DEVICE_GONE, false},
        {dfu::Call::Close, QVDFU_SUCCESS, false},
    };
    // Flattened to tuples so the whole sequence compares in one expectation.
    std::vector<std::tuple<dfu::Call, std::uint32_t, bool>> seen;
    for (const RecordingObserver::Seen& call : observer.seen) {
        seen.emplace_back(call.call, call.code, call.withStatus);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(DfuDeviceTest, OnlyADepartureSeenByTheLibraryCountsAsGone) {
    bus.attach();
    dfu::Device device;
    EXPECT_TRUE(device.stillAttached()) << "a device that is not open has not left";
    ASSERT_TRUE(device.open(0));
    // An IO failure from CheckAttached does not count as gone; only DEVICE_GONE makes
    // stillAttached false.
    bus.failCall(ApiFunction::CheckAttached, 1, QVDFU_ERROR_IO);
    EXPECT_TRUE(device.stillAttached()) << "a failure other than DEVICE_GONE";
    bus.failCall(ApiFunction::CheckAttached, 1, QVDFU_ERROR_DEVICE_GONE);
    EXPECT_FALSE(device.stillAttached());
    // Each failure is injected for one call, so the next check succeeds and the device counts as
    // attached again.
    EXPECT_TRUE(device.stillAttached());
}

TEST(DeviceListText, ShowsTheProductWithItsVendorIdInHex) {
    struct Case {
        const char* product;
        std::uint16_t idVendor;
        const char* shown;
    };
    // In each case the vendor id shows as four upper-case hex digits, zero-padded, so 0x00AB shows
    // as 00AB; an empty product keeps the space before the bracket.
    for (const Case& c : {Case{"Vondrel Demo Board", 0x7A0D, "Vondrel Demo Board (VID=7A0Dh)"},
                          Case{"", 0x00AB, " (VID=00ABh)"}, Case{"x", 0xFFFF, "x (VID=FFFFh)"},
                          Case{"x", 0x0000, "x (VID=0000h)"}}) {
        EXPECT_EQ(dfu::productWithVendorId(c.product, c.idVendor), c.shown);
    }
}

TEST_F(DfuDeviceTest, ADeviceClosesWhenItGoesAndOnlyThen) {
    bus.attach();
    {
        // never is not opened and open has its log cleared after opening, so the single Close
        // comes from open's destructor alone.
        dfu::Device never;
        dfu::Device open;
        ASSERT_TRUE(open.open(0));
        bus.clearLog();
    }
    EXPECT_EQ(functionsCalled(), std::vector<ApiFunction>{ApiFunction::Close});

    bus.clearLog();
    {
        // Closed explicitly, this device sends no second Close when it is destroyed.
        dfu::Device closed;
        ASSERT_TRUE(closed.open(0));
        ASSERT_TRUE(closed.close());
        EXPECT_FALSE(closed.isOpen());
    }
    EXPECT_EQ(functionsCalled(), (std::vector<ApiFunction>{ApiFunction::Open, ApiFunction::Close}));
}

TEST_F(DfuDeviceTest, AFailedCloseKeepsTheHandleAndTheEndTriesAgain) {
    bus.attach();
    {
        dfu::Device device;
        ASSERT_TRUE(device.open(0));
        std::uint32_t handle = device.handle();
        bus.failCall(ApiFunction::Close, 1, kInjectedCode);
        // The failed close keeps the handle, so the destructor sends Close again; with the failure
        // used up, that close succeeds and is the only logged call.
        EXPECT_FALSE(device.close());
        EXPECT_EQ(device.handle(), handle);
        bus.clearLog();
    }
    ASSERT_EQ(bus.callLog().size(), 1u);
    EXPECT_EQ(bus.callLog()[0].function, ApiFunction::Close);
    EXPECT_EQ(bus.callLog()[0].result, QVDFU_SUCCESS);
}

TEST_F(DfuDeviceTest, MovingHandsTheDeviceOverAndClosesItOnce) {
    bus.attach();
    dfu::Device first;
    ASSERT_TRUE(first.open(0));
    std::uint32_t handle = first.handle();

    // Moving leaves first closed and second holding the same handle.
    dfu::Device second(std::move(first));
    EXPECT_FALSE(first.isOpen());  // NOLINT(bugprone-use-after-move): moved-from is defined as closed
    EXPECT_EQ(second.handle(), handle);

    dfu::Device third;
    ASSERT_TRUE(third.open(0));
    bus.clearLog();
    third = std::move(second);  // the device third had open is closed
    EXPECT_EQ(third.handle(), handle);
    // The one Close is for the device third had open; moving in from second adds no call.
    EXPECT_EQ(functionsCalled(), std::vector<ApiFunction>{ApiFunction::Close});

    std::array<std::uint8_t, 8> block{};
    // The moved-in handle still works for a transfer.
    EXPECT_TRUE(third.upload(block, 0xE000));
}

TEST_F(DfuDeviceTest, DevicesOwnTheirHandlesIndependently) {
    bus.attach();
    bus.attach();
    dfu::Device a;
    dfu::Device b;
    ASSERT_TRUE(a.open(0));
    ASSERT_TRUE(b.open(1));
    // Two opens give two distinct handles, and closing a leaves b usable.
    EXPECT_NE(a.handle(), b.handle());

    ASSERT_TRUE(a.close());
    std::array<std::uint8_t, 8> block{};
    EXPECT_TRUE(b.upload(block, 0xE000));
    // The closed device's upload fails with NOT_OPEN, still tagged with the Upload call.
    dfu::Result closedDevice = a.upload(block, 0xE000);
    EXPECT_EQ(closedDevice.code, QVDFU_ERROR_NOT_OPEN);
    EXPECT_EQ(closedDevice.call, dfu::Call::Upload);
}

}  // namespace
