// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/DeviceNotifications.h"
#include "platform/WindowMessages.h"

namespace {

using platform::DEV_BROADCAST_DEVICEINTERFACE_A;
using platform::Guid;
using platform::WindowMessage;

// An interface class that no other test and no device on the machine uses.
constexpr Guid kOtherClass{0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

// Builds a filter for one interface class with the size and device type a registration needs; the
// refused cases below break one of these at a time.
DEV_BROADCAST_DEVICEINTERFACE_A filterFor(const Guid& interfaceClass) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter;
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = platform::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = interfaceClass;
    return filter;
}

// queue is declared before registration, which is built from it, so the queue exists first and is
// destroyed after it.
struct Window {
    platform::MessageQueue queue;
    platform::WindowRegistration registration{queue};

    // Drains every posted message in arrival order and returns them, so a second call sees only
    // what was posted since.
    std::vector<WindowMessage> dispatch() {
        std::vector<WindowMessage> handled;
        queue.dispatchAll([&](const WindowMessage& message) { handled.push_back(message); });
        return handled;
    }
};

TEST(DeviceNotifications, ReachTheWindowsRegisteredForTheClassAsPostedDeviceChanges) {
    Window dfu;
    Window other;
    const DEV_BROADCAST_DEVICEINTERFACE_A dfuFilter = filterFor(platform::kDfuDeviceInterfaceClass);
    const DEV_BROADCAST_DEVICEINTERFACE_A otherFilter = filterFor(kOtherClass);
    // A successful registration returns a nonzero handle.
    ASSERT_NE(platform::RegisterDeviceNotificationA(dfu.registration.handle(), &dfuFilter,
                                                    platform::DEVICE_NOTIFY_WINDOW_HANDLE),
              0u);
    ASSERT_NE(platform::RegisterDeviceNotificationA(other.registration.handle(), &otherFilter,
                                                    platform::DEVICE_NOTIFY_WINDOW_HANDLE),
              0u);

    // From a watcher's own thread, as the simulated bus and USB hot-plug broadcast.
    std::thread watcher([] {
        platform::broadcastDeviceChange(platform::kDfuDeviceInterfaceClass, platform::DBT_DEVICEARRIVAL);
        platform::broadcastDeviceChange(platform::kDfuDeviceInterfaceClass,
                                        platform::DBT_DEVICEREMOVECOMPLETE);
    });
    // Joining first means both broadcasts are queued before anything is dispatched.
    watcher.join();

    // Each change arrives as WM_DEVICECHANGE with the event in the first parameter and 0 in the
    // second, in broadcast order.
    EXPECT_EQ(dfu.dispatch(), (std::vector<WindowMessage>{
                                  {platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0},
                                  {platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0}}));
    // The registration for another class gets nothing from the DFU broadcasts, and below the
    // reverse holds.
    EXPECT_TRUE(other.dispatch().empty());

    platform::broadcastDeviceChange(kOtherClass, platform::DBT_DEVICEARRIVAL);
    EXPECT_EQ(other.dispatch(),
              (std::vector<WindowMessage>{{platform::WM_DEVICECHANGE, platform::DBT_DEVICEARRIVAL, 0}}));
    EXPECT_TRUE(dfu.dispatch().empty());
}

TEST(DeviceNotifications, AWindowThatHasGoneIsSkipped) {
    Window staying;
    const DEV_BROADCAST_DEVICEINTERFACE_A filter = filterFor(kOtherClass);
    {
        // leaving registers and is destroyed at the end of this block, before the broadcast.
        Window leaving;
        ASSERT_NE(platform::RegisterDeviceNotificationA(leaving.registration.handle(), &filter,
                                                        platform::DEVICE_NOTIFY_WINDOW_HANDLE),
                  0u);
    }
    ASSERT_NE(platform::RegisterDeviceNotificationA(staying.registration.handle(), &filter,
                                                    platform::DEVICE_NOTIFY_WINDOW_HANDLE),
              0u);
    // The broadcast must pass over the gone window's registration and still reach the one made
    // after it.
    platform::broadcastDeviceChange(kOtherClass, platform::DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(
        staying.dispatch(),
        (std::vector<WindowMessage>{{platform::WM_DEVICECHANGE, platform::DBT_DEVICEREMOVECOMPLETE, 0}}));
}

// A registration that is not valid registers nothing.
struct InvalidRegistration {
    const char* name;
    bool withWindow;
    bool withFilter;
    std::uint32_t size;
    std::uint32_t deviceType;
    std::uint32_t flags;
};

class RefusedRegistration : public ::testing::TestWithParam<InvalidRegistration> {};

TEST_P(RefusedRegistration, ReturnsZeroAndPostsNothing) {
    const InvalidRegistration& invalid = GetParam();
    Window window;
    DEV_BROADCAST_DEVICEINTERFACE_A filter = filterFor(kOtherClass);
    // Each case breaks one part of an otherwise valid registration: a null window, a null filter,
    // a short size, a device type other than interface, or another flag.
    filter.dbcc_size = invalid.size;
    filter.dbcc_devicetype = invalid.deviceType;
    // A window handle of 0 stands for no window.
    EXPECT_EQ(platform::RegisterDeviceNotificationA(invalid.withWindow ? window.registration.handle() : 0,
                                                    invalid.withFilter ? &filter : nullptr, invalid.flags),
              0u);
    // The broadcast checks that a refused registration left nothing behind that would post to the
    // window.
    platform::broadcastDeviceChange(kOtherClass, platform::DBT_DEVICEARRIVAL);
    EXPECT_TRUE(window.dispatch().empty());
}

// Values of a valid registration, kept by every case in all fields but the one it changes.
constexpr std::uint32_t kFullSize = sizeof(DEV_BROADCAST_DEVICEINTERFACE_A);
constexpr std::uint32_t kInterface = platform::DBT_DEVTYP_DEVICEINTERFACE;
constexpr std::uint32_t kWindowFlag = platform::DEVICE_NOTIFY_WINDOW_HANDLE;

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRegistration,
    ::testing::Values(InvalidRegistration{"NoWindow", false, true, kFullSize, kInterface, kWindowFlag},
                      InvalidRegistration{"NoFilter", true, false, kFullSize, kInterface, kWindowFlag},
                      InvalidRegistration{"ShortFilter", true, true, kFullSize - 1, kInterface, kWindowFlag},
                      InvalidRegistration{"VolumeFilter", true, true, kFullSize, 2, kWindowFlag},
                      InvalidRegistration{"ServiceHandleFlag", true, true, kFullSize, kInterface, 1}),
    [](const ::testing::TestParamInfo<InvalidRegistration>& paramInfo) {
        // The case name becomes the test-name suffix, so a failure names the broken part.
        return std::string(paramInfo.param.name);
    });

}  // namespace
