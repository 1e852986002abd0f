// SPDX-License-Identifier: MIT
#pragma once

namespace platform::detail {

// Hands the messages that the system holds for the calling thread's windows to their sinks, as a
// window's message loop does. Where posting reaches the sinks directly, there is nothing to do.
void deliverThreadMessages();

}  // namespace platform::detail
