// SPDX-License-Identifier: MIT
#include "SystemNotifications.h"

namespace platform::detail {

// Here the device watchers (the simulated bus, USB hot-plug) are the only source of notifications.
bool registerWithSystem(WindowHandle, const Guid&) {
    return true;
}

}  // namespace platform::detail
