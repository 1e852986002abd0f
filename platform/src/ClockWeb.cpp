// SPDX-License-Identifier: MIT
// The browser: the page's monotonic clock, and sleeps that hand the page's only thread back to the
// browser while they last (the module suspends through Asyncify) instead of blocking it.
#include <emscripten.h>

#include <chrono>
#include <cmath>

#include "SystemClock.h"

namespace platform::detail {

// Whole milliseconds are rounded up: a sleep never ends early, so no yielding is needed after it.
const Clock::Duration kSystemSleepLateness = Clock::Duration::zero();

Clock::Duration systemNow() {
    return std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double, std::milli>(emscripten_get_now()));
}

void systemSleepUntil(Clock::Duration deadline) {
    for (Clock::Duration left = deadline - systemNow(); left > Clock::Duration::zero();
         left = deadline - systemNow()) {
        emscripten_sleep(
            static_cast<unsigned>(std::ceil(std::chrono::duration<double, std::milli>(left).count())));
    }
}

}  // namespace platform::detail
