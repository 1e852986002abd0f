// SPDX-License-Identifier: MIT
#include "platform/DeviceNotifications.h"

#include <mutex>
#include <vector>

#include "SystemNotifications.h"

namespace platform {
namespace {

// One window's interest in one interface class; registering the same pair twice keeps two entries,
// and that window then gets each event twice.
struct Registration {
    WindowHandle window;
    Guid interfaceClass;
};

class NotificationTable {
  public:
    // The handle is the table's size after the push: the first registration gets 1, so a handle is
    // never 0, the value RegisterDeviceNotificationA returns on failure. Nothing removes entries,
    // so handles are not reused.
    NotificationHandle add(WindowHandle window, const Guid& interfaceClass) {
        std::lock_guard lock(mutex_);
        registrations_.push_back({window, interfaceClass});
        return registrations_.size();
    }

    void broadcast(const Guid& interfaceClass, std::uint32_t event) {
        // Recipients are collected under the lock and posted to after it is released, so that
        // posting runs without this table's mutex held.
        std::vector<WindowHandle> recipients;
        {
            std::lock_guard lock(mutex_);
            for (const Registration& registration : registrations_) {
                if (registration.interfaceClass == interfaceClass) {
                    recipients.push_back(registration.window);
                }
            }
        }
        for (WindowHandle window : recipients) {
            // The message carries only the event code, with lParam 0; a false return for a window
            // that has gone is ignored.
            PostMessage(window, {WM_DEVICECHANGE, event, 0});
        }
    }

  private:
    std::mutex mutex_;
    std::vector<Registration> registrations_;
};

// Never destroyed: device watchers broadcast from threads of their own, which may still run while the
// process's static objects are destroyed at exit.
NotificationTable& notifications() {
    static auto* table = new NotificationTable;
    return *table;
}

}  // namespace

NotificationHandle RegisterDeviceNotificationA(WindowHandle recipient,
                                               const DEV_BROADCAST_DEVICEINTERFACE_A* filter,
                                               std::uint32_t flags) {
    if (recipient == 0 || filter == nullptr || flags != DEVICE_NOTIFY_WINDOW_HANDLE ||
        filter->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) ||
        filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        return 0;
    }
    // The system is asked first, so that a refusal leaves no entry in the table.
    if (!detail::registerWithSystem(recipient, filter->dbcc_classguid)) {
        return 0;
    }
    return notifications().add(recipient, filter->dbcc_classguid);
}

void broadcastDeviceChange(const Guid& interfaceClass, std::uint32_t event) {
    notifications().broadcast(interfaceClass, event);
}

}  // namespace platform
