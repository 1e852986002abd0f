#include "platform/Clock.h"

#include <algorithm>
#include <thread>

namespace platform {

Clock::Duration SteadyClock::now() const {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void SteadyClock::sleepUntil(Duration deadline) {
    // The system's sleeps end late by tens to hundreds of microseconds (timer slack, scheduling); over
    // the thousands of short waits of a flash write that adds up to seconds. So sleep until shortly
    // before the deadline, and yield the processor from there until it.
    constexpr auto kLateness = std::chrono::microseconds(250);
    const std::chrono::steady_clock::time_point until(deadline);
    if (until - std::chrono::steady_clock::now() > kLateness) {
        std::this_thread::sleep_until(until - kLateness);
    }
    while (std::chrono::steady_clock::now() < until) {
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
