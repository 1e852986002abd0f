// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <list>
#include <thread>

#include "EmulatedLoader.h"
#include "UsbTestbed.h"
#include "platform/DeviceNotifications.h"
#include "uQV8DFU.h"
#include "vondrel/Settings.h"

// The device library's C functions over its libusb transport, against the simulated loader on the
// emulated USB bus.
namespace {

using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

class LibraryOverUsbTest : public testing::Test {
  protected:
    // One testbed for the whole program: the library starts libusb once, at its first call, and libusb
    // keeps watching the testbed that was there then.
    static UsbTestbed& testbed() {
        static UsbTestbed bed;
        return bed;
    }

    void SetUp() override { testbed(); }
    void TearDown() override {
        for (UsbTestbed::Slot slot : plugged_) {
            testbed().unplug(slot);
        }
    }

    EmulatedLoader& plug(const qv8dfu::sim::DeviceSpec& spec = {}) {
        EmulatedLoader& loader = loaders_.emplace_back(spec);
        // Every device gets an address of its own: umockdev keeps each device node for the testbed's life.
        static std::uint8_t nextAddress = 2;
        plugged_.push_back(testbed().plug(loader, 1, nextAddress++));
        return loader;
    }

    std::uint32_t count() {
        std::uint32_t devices = 0;
        EXPECT_EQ(QVDFU_EnumGetNbDevices(&devices, 0, WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
        return devices;
    }

    std::uint32_t openOnly() {
        EXPECT_EQ(count(), 1u);
        std::uint32_t handle = 0;
        EXPECT_EQ(QVDFU_Open(0, &handle), QVDFU_SUCCESS);
        return handle;
    }

    std::list<EmulatedLoader> loaders_;
    std::vector<UsbTestbed::Slot> plugged_;
};

TEST_F(LibraryOverUsbTest, ListsAndIdentifiesTheLoader) {
    qv8dfu::sim::DeviceSpec spec;
    spec.product = "Bench Board";
    spec.vendorId = 0x7A0D;
    plug(spec);

    ASSERT_EQ(count(), 1u);
    std::uint8_t descriptor[18] = {};
    ASSERT_EQ(QVDFU_GetDeviceDescriptor(0, descriptor), QVDFU_SUCCESS);
    EXPECT_EQ(descriptor[8] | (descriptor[9] << 8), 0x7A0D);
    EXPECT_EQ(descriptor[10] | (descriptor[11] << 8), 0xDF11);
    char product[255];
    std::memset(product, 'x', sizeof product);
    ASSERT_EQ(QVDFU_GetStringDescriptor(0, descriptor[15], product, sizeof product), QVDFU_SUCCESS);
    EXPECT_STREQ(product, "Bench Board");
    // Cut to the caller's buffer, terminator included.
    char shortBuffer[6];
    ASSERT_EQ(QVDFU_GetStringDescriptor(0, descriptor[15], shortBuffer, sizeof shortBuffer), QVDFU_SUCCESS);
    EXPECT_STREQ(shortBuffer, "Bench");
}

TEST_F(LibraryOverUsbTest, ReadsErasesAndProgramsFlashThroughUsb) {
    EmulatedLoader& device = plug();
    std::uint32_t handle = openOnly();
    ASSERT_NE(handle, 0u);

    DfuStatus status{};
    ASSERT_EQ(QVDFU_Getstatus(&handle, &status), QVDFU_SUCCESS);
    EXPECT_EQ(status.bState, dfuIDLE);

    std::uint8_t block[8] = {};
    ASSERT_EQ(QVDFU_Upload(&handle, block, 8, 0xEFF0), QVDFU_SUCCESS);
    {
        auto lock = device.lock();
        EXPECT_EQ(std::vector<std::uint8_t>(block, block + 8), device.loader().memory(0xEFF0, 8));
    }
    ASSERT_EQ(QVDFU_Abort(&handle), QVDFU_SUCCESS);

    // Erase sector 1, then program one block into it, each followed by the status polls of the loader.
    const auto waitForIdle = [&] {
        DfuStatus polled{};
        do {
            ASSERT_EQ(QVDFU_Getstatus(&handle, &polled), QVDFU_SUCCESS);
        } while (polled.bState == dfuDNBUSY);
        EXPECT_EQ(polled.bState, dfuDNLOAD_IDLE);
        EXPECT_EQ(polled.bStatus, DFU_STATUS_OK);
    };
    ASSERT_EQ(QVDFU_Dnload(&handle, vondrel::kEraseUnlockKey.data(), 2, 0xFFFE), QVDFU_SUCCESS);
    waitForIdle();
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(QVDFU_Dnload(&handle, data, 8, 0xE000), QVDFU_SUCCESS);
    waitForIdle();
    {
        auto lock = device.lock();
        EXPECT_EQ(device.loader().memory(0xE000, 8), std::vector<std::uint8_t>(data, data + 8));
        EXPECT_EQ(device.loader().memory(0xEFF0, 8), std::vector<std::uint8_t>(8, 0xFF));
    }
    EXPECT_EQ(QVDFU_Close(&handle), QVDFU_SUCCESS);
}

// A fault that only a real bus has, and the code the library gives for it.
struct BusFault {
    const char* name;
    void (EmulatedLoader::*inject)(unsigned);
    std::uint32_t expected;
};

class LibraryBusFaultTest : public LibraryOverUsbTest, public testing::WithParamInterface<BusFault> {};

TEST_P(LibraryBusFaultTest, GivesTheDocumentedCode) {
    EmulatedLoader& device = plug();
    std::uint32_t handle = openOnly();
    ASSERT_NE(handle, 0u);
    (device.*GetParam().inject)(1);

    DfuStatus status{};
    EXPECT_EQ(QVDFU_Getstatus(&handle, &status), GetParam().expected);
    QVDFU_Close(&handle);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LibraryBusFaultTest,
    testing::Values(BusFault{"Stall", &EmulatedLoader::stallRequest, QVDFU_ERROR_STALL},
                    // libusb cancels the request after the library's 5 s
                    BusFault{"NoAnswer", &EmulatedLoader::ignoreRequest, QVDFU_ERROR_TIMEOUT},
                    BusFault{"Unplugged", &EmulatedLoader::vanishAtRequest, QVDFU_ERROR_DEVICE_GONE}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(LibraryOverUsbTest, AnUnpluggedDeviceGivesDeviceGoneAndClosesWithoutError) {
    plug();
    std::uint32_t handle = openOnly();
    ASSERT_NE(handle, 0u);
    testbed().unplug(plugged_.back());
    plugged_.pop_back();

    std::uint8_t block[8] = {};
    EXPECT_EQ(QVDFU_Upload(&handle, block, 8, 0xE000), QVDFU_ERROR_DEVICE_GONE);
    EXPECT_EQ(QVDFU_Close(&handle), QVDFU_SUCCESS);
}

// A window without a toolkit: the messages posted to it wait in a queue.
class TestWindow {
  public:
    TestWindow() {
        platform::DEV_BROADCAST_DEVICEINTERFACE_A filter;
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = platform::DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = platform::kDfuDeviceInterfaceClass;
        platform::RegisterDeviceNotificationA(registration_.handle(), &filter,
                                              platform::DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    platform::WindowHandle handle() const { return registration_.handle(); }

    // Handles the queued messages as the program's window does: a device change goes to the library.
    // Waits (within a generous bound) until a message with the given number has been handled; returns
    // every message handled.
    std::vector<platform::WindowMessage> handleUntil(std::uint32_t message) {
        std::vector<platform::WindowMessage> handled;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto seen = [&] {
            return std::any_of(handled.begin(), handled.end(),
                               [&](const auto& m) { return m.message == message; });
        };
        while (!seen() && std::chrono::steady_clock::now() < giveUp) {
            queue_.dispatchAll([&](const platform::WindowMessage& m) {
                handled.push_back(m);
                if (m.message == platform::WM_DEVICECHANGE) {
                    QVDFU_HandleDeviceChange(m.wParam, m.lParam);
                }
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return handled;
    }

  private:
    platform::MessageQueue queue_;
    platform::WindowRegistration registration_{queue_};
};

TEST_F(LibraryOverUsbTest, PluggingAndUnpluggingReachesTheWindowAsDeviceChanges) {
    TestWindow window;
    std::uint32_t devices = 99;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&devices, window.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    ASSERT_EQ(devices, 0u);

    plug();
    const auto arrival = window.handleUntil(WM_DFU_DEVICES_CHANGED);
    ASSERT_FALSE(arrival.empty());
    EXPECT_EQ(arrival.front(),
              (platform::WindowMessage{platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0}));
    EXPECT_EQ(arrival.back().message, WM_DFU_DEVICES_CHANGED);
    EXPECT_EQ(count(), 1u);

    ASSERT_EQ(QVDFU_EnumGetNbDevices(&devices, window.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    testbed().unplug(plugged_.back());
    plugged_.pop_back();
    const auto departure = window.handleUntil(WM_DFU_DEVICES_CHANGED);
    ASSERT_FALSE(departure.empty());
    EXPECT_EQ(departure.front(),
              (platform::WindowMessage{platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0}));
    EXPECT_EQ(departure.back().message, WM_DFU_DEVICES_CHANGED);
    EXPECT_EQ(count(), 0u);
}

// A memory stick comes and goes before a board arrives: the first device change that reaches the
// window is the board's, and the board is device 0.
TEST_F(LibraryOverUsbTest, DevicesWithoutADfuInterfaceAreNeitherCountedNorWatched) {
    TestWindow window;
    std::uint32_t devices = 99;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&devices, window.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    ASSERT_EQ(devices, 0u);

    qv8dfu::sim::DeviceSpec stick;
    stick.dfuInterface = false;
    plug(stick);
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&devices, window.handle(), WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    EXPECT_EQ(devices, 0u);
    qv8dfu::sim::DeviceSpec board;
    board.vendorId = 0x2222;
    plug(board);

    const auto arrival = window.handleUntil(WM_DFU_DEVICES_CHANGED);
    EXPECT_EQ(arrival, (std::vector<platform::WindowMessage>{
                           {platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0},
                           {WM_DFU_DEVICES_CHANGED, 0, 0}}));
    EXPECT_EQ(count(), 1u);
    std::uint8_t descriptor[18] = {};
    ASSERT_EQ(QVDFU_GetDeviceDescriptor(0, descriptor), QVDFU_SUCCESS);
    EXPECT_EQ(descriptor[8] | descriptor[9] << 8, 0x2222);
}

// The hot-plug watcher marks the open handle of a board that leaves: asking costs no request, and the
// next request fails at once.
TEST_F(LibraryOverUsbTest, AnUnpluggedBoardIsMarkedGoneOnItsOpenHandle) {
    plug();
    std::uint32_t handle = openOnly();
    ASSERT_EQ(QVDFU_CheckAttached(&handle), QVDFU_SUCCESS);

    testbed().unplug(plugged_.back());
    plugged_.pop_back();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (QVDFU_CheckAttached(&handle) == QVDFU_SUCCESS && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(QVDFU_CheckAttached(&handle), QVDFU_ERROR_DEVICE_GONE);
    DfuStatus status{};
    EXPECT_EQ(QVDFU_Getstatus(&handle, &status), QVDFU_ERROR_DEVICE_GONE);
    EXPECT_EQ(QVDFU_Close(&handle), QVDFU_SUCCESS);
    EXPECT_EQ(QVDFU_CheckAttached(&handle), QVDFU_ERROR_NOT_OPEN);
}

}  // namespace
