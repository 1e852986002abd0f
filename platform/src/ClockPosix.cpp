// SPDX-License-Identifier: MIT
// POSIX systems: the standard steady clock and its sleeps.
#include <chrono>
#include <thread>

#include "SystemClock.h"

namespace platform::detail {

// The system's sleeps end late by tens to hundreds of microseconds.
const Clock::Duration kSystemSleepLateness = std::chrono::microseconds(250);

Clock::Duration systemNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void systemSleepUntil(Clock::Duration deadline) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(deadline));
}

}  // namespace platform::detail
