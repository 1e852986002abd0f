// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DeviceNotifications.h"

namespace platform::detail {

// Asks the system, too, to tell `recipient` about devices of `interfaceClass`, where the system has
// device notifications of its own. False when it refused.
bool registerWithSystem(WindowHandle recipient, const Guid& interfaceClass);

}  // namespace platform::detail
