// SPDX-License-Identifier: MIT
// The page's window, as the library and the device notifications know windows: a registered window
// whose messages go to the page's JavaScript (PageWindow.js). Registered for the DFU loaders' device
// notifications, it hears WM_DEVICECHANGE when a board arrives or leaves; given to
// QVDFU_EnumGetNbDevices, it hears the library's device-list message after QVDFU_HandleDeviceChange.
#include <emscripten.h>

#include <cstdint>

#include "platform/DeviceNotifications.h"
#include "platform/WindowMessages.h"

extern "C" void vondrel_page_deliver(int posted, std::uint32_t message, std::uint32_t wParam,
                                     std::uint32_t lParam);

namespace {

class PageSink final : public platform::MessageSink {
  public:
    void post(const platform::WindowMessage& message) override {
        vondrel_page_deliver(1, message.message, message.wParam, message.lParam);
    }
    void send(const platform::WindowMessage& message) override {
        vondrel_page_deliver(0, message.message, message.wParam, message.lParam);
    }
};

}  // namespace

// The page's window handle, the same for every call: registered, with its device notifications, on the
// first.
extern "C" EMSCRIPTEN_KEEPALIVE std::uintptr_t vondrel_page_window() {
    static PageSink sink;
    static const platform::WindowRegistration window(sink);
    static const platform::NotificationHandle notifications = [] {
        platform::DEV_BROADCAST_DEVICEINTERFACE_A filter;
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = platform::DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = platform::kDfuDeviceInterfaceClass;
        return platform::RegisterDeviceNotificationA(window.handle(), &filter,
                                                     platform::DEVICE_NOTIFY_WINDOW_HANDLE);
    }();
    return notifications != 0 ? window.handle() : 0;
}
