// SPDX-License-Identifier: MIT
#include "platform/Clock.h"

#include <algorithm>
#include <thread>

#include "SystemClock.h"

namespace platform {

Clock::Duration SteadyClock::now() const {
    return detail::systemNow();
}

void SteadyClock::sleepUntil(Duration deadline) {
    // Over the thousands of short waits of a flash write, the lateness of the system's sleeps adds up
    // to seconds. So sleep until shortly before the deadline, and yield the processor from there until
    // it.
    if (deadline - now() > detail::kSystemSleepLateness) {
        detail::systemSleepUntil(deadline - detail::kSystemSleepLateness);
    }
    while (now() < deadline) {
        std::this_thread::yield();
    }
}

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

Clock::Duration VirtualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualClock::sleepUntil(Duration deadline) {
    std::lock_guard lock(mutex_);
    Duration slept = deadline > now_ ? deadline - now_ : Duration{};
    now_ += slept;
    sleeps_.push_back(slept);
}

void VirtualClock::passUntil(Duration deadline) {
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, deadline);
}

void VirtualClock::advance(Duration duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
}

std::vector<Clock::Duration> VirtualClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

void VirtualClock::clearSleeps() {
    std::lock_guard lock(mutex_);
    sleeps_.clear();
}

}  // namespace platform
