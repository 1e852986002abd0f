#include "platform/Clock.h"

#include <thread>

namespace platform {

Clock::Duration SteadyClock::now() const {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void SteadyClock::sleepUntil(Duration deadline) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(deadline));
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
