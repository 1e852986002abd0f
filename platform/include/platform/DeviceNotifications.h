// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "platform/WindowMessages.h"

namespace platform {

// The window message that announces an attached or removed device, and its two event codes (wParam).
inline constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;
inline constexpr std::uint32_t DBT_DEVICEARRIVAL = 0x8000;
inline constexpr std::uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;

inline constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
inline constexpr std::uint32_t DEVICE_NOTIFY_WINDOW_HANDLE = 0;

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const Guid&, const Guid&) = default;
};

// The device interface class of the DFU loaders: {3FE809AB-FB91-4CB5-A643-69670D52366E}.
inline constexpr Guid kDfuDeviceInterfaceClass{
    0x3FE809AB, 0xFB91, 0x4CB5, {0xA6, 0x43, 0x69, 0x67, 0x0D, 0x52, 0x36, 0x6E}};

// The notification filter in its 8-bit-character form: which device interface class a window wants to
// hear about.
struct DEV_BROADCAST_DEVICEINTERFACE_A {
    std::uint32_t dbcc_size = 0;
    std::uint32_t dbcc_devicetype = 0;
    std::uint32_t dbcc_reserved = 0;
    Guid dbcc_classguid;
    char dbcc_name[1] = {0};
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32);

// Non-zero for a registration that took effect.
using NotificationHandle = std::uintptr_t;

// Asks for a WM_DEVICECHANGE message to the window whenever a device of the filter's interface class
// is attached or removed. The registration lasts until the process ends. Returns 0, and registers
// nothing, when the window, the filter or the flags are not valid.
NotificationHandle RegisterDeviceNotificationA(WindowHandle recipient,
                                               const DEV_BROADCAST_DEVICEINTERFACE_A* filter,
                                               std::uint32_t flags);

// Called by a device watcher (the simulated bus, USB hot-plug) from any thread: posts WM_DEVICECHANGE
// with the event code (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE) in wParam and 0 in lParam to
// every window registered for that interface class.
void broadcastDeviceChange(const Guid& interfaceClass, std::uint32_t event);

}  // namespace platform
