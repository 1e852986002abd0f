// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Clock.h"

// The system's side of the real clock, one implementation per operating system.
namespace platform::detail {

// Time on the system's monotonic high-resolution clock.
Clock::Duration systemNow();

// Blocks until about `deadline` on systemNow()'s scale. Ends late by up to kSystemSleepLateness, never
// early.
void systemSleepUntil(Clock::Duration deadline);

// How late the system's sleeps may end (timer slack, scheduling, timer resolution).
extern const Clock::Duration kSystemSleepLateness;

}  // namespace platform::detail
