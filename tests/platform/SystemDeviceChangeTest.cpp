// SPDX-License-Identifier: MIT
// Windows only: what the system itself sends a registered window when a device of its interface class
// comes or goes reaches the window as the layer's own device changes do.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/DeviceNotifications.h"
#include "platform/WindowMessages.h"

// After the project's headers, whose names these headers define as macros.
#include <windows.h>

// Uses the types that windows.h declares.
#include <dbt.h>

#undef PostMessage
#undef SendMessage

namespace {

using platform::WindowMessage;

struct Window {
    platform::MessageQueue queue;
    platform::WindowRegistration registration{queue};

    HWND systemWindow() const { return reinterpret_cast<HWND>(registration.handle()); }
    std::vector<WindowMessage> dispatch() {
        std::vector<WindowMessage> handled;
        queue.dispatchAll([&](const WindowMessage& message) { handled.push_back(message); });
        return handled;
    }
};

struct SystemChange {
    const char* name;
    WPARAM event;
    DWORD deviceType;  // 0: no broadcast structure (lParam 0)
    bool reachesTheWindow;
};

void PrintTo(const SystemChange& change, std::ostream* out) {
    *out << change.name;
}

class SystemDeviceChange : public ::testing::TestWithParam<SystemChange> {};

// Sent as the system sends it: on the window's thread, with the broadcast structure that lParam points
// to valid only during the call.
TEST_P(SystemDeviceChange, ReachesTheWindowAsAPostedDeviceChangeWithoutThePointer) {
    const SystemChange& change = GetParam();
    Window window;
    DEV_BROADCAST_DEVICEINTERFACE_W broadcast{};
    broadcast.dbcc_size = sizeof broadcast;
    broadcast.dbcc_devicetype = change.deviceType;
    const LPARAM lParam = change.deviceType == 0 ? 0 : reinterpret_cast<LPARAM>(&broadcast);
    SendMessageW(window.systemWindow(), WM_DEVICECHANGE, change.event, lParam);

    const std::vector<WindowMessage> expected =
        change.reachesTheWindow
            ? std::vector<WindowMessage>{{WM_DEVICECHANGE, static_cast<std::uint32_t>(change.event), 0}}
            : std::vector<WindowMessage>{};
    EXPECT_EQ(window.dispatch(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Events, SystemDeviceChange,
    ::testing::Values(SystemChange{"InterfaceArrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, true},
                      SystemChange{"InterfaceRemoved", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE,
                                   true},
                      // Not a device of an interface class: a volume, a port.
                      SystemChange{"VolumeArrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, false},
                      SystemChange{"PortRemoved", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_PORT, false},
                      // Events that the layer does not pass on.
                      SystemChange{"QueryRemove", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVICEINTERFACE, false},
                      SystemChange{"NodesChanged", DBT_DEVNODES_CHANGED, 0, false}),
    [](const ::testing::TestParamInfo<SystemChange>& paramInfo) {
        return std::string(paramInfo.param.name);
    });

TEST(SystemDeviceChange, AWindowOfAnotherKindIsNoRecipient) {
    // A real window that the layer did not register: its handle is not one of the layer's windows.
    HWND foreign = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    const auto handle = reinterpret_cast<platform::WindowHandle>(foreign);
    EXPECT_FALSE(platform::PostMessage(handle, {0x0400, 0, 0}));
    EXPECT_FALSE(platform::SendMessage(handle, {0x0400, 0, 0}));
    platform::DEV_BROADCAST_DEVICEINTERFACE_A filter;
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = platform::kDfuDeviceInterfaceClass;
    EXPECT_EQ(platform::RegisterDeviceNotificationA(handle, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), 0u);
    DestroyWindow(foreign);
}

}  // namespace
