// SPDX-License-Identifier: MIT
#include <windows.h>

#include <chrono>
#include <cstdint>

#include "SystemClock.h"

namespace platform::detail {

namespace {

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which the mingw-w64 headers of Debian 12 do not define yet.
constexpr DWORD kHighResolutionTimer = 0x00000002;

std::int64_t performanceFrequency() {
    // Fixed at boot; never fails on Windows XP and later.
    static const std::int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

// A waitable timer of this thread: one kernel object per thread that sleeps, reused by every sleep.
// The high-resolution kind ends within about half a millisecond; where Windows has none (before
// Windows 10 1803) the ordinary kind serves, which ends on the next system tick.
class ThreadTimer {
  public:
    ThreadTimer() : timer_(CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS)) {
        if (timer_ == nullptr) {
            timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
    }
    ~ThreadTimer() {
        if (timer_ != nullptr) {
            CloseHandle(timer_);
        }
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    // Blocks for `duration`; false when the timer could not be used.
    bool sleepFor(Clock::Duration duration) {
        // Negative due times are relative, in units of 100 ns.
        LARGE_INTEGER dueTime;
        dueTime.QuadPart = -static_cast<LONGLONG>(duration.count() / 100);
        return timer_ != nullptr && SetWaitableTimer(timer_, &dueTime, 0, nullptr, nullptr, FALSE) &&
               WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0;
    }

  private:
    HANDLE timer_;
};

}  // namespace

// The high-resolution timer ends within about half a millisecond of its due time.
const Clock::Duration kSystemSleepLateness = std::chrono::milliseconds(1);

Clock::Duration systemNow() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Whole seconds and the remainder apart, so that the product cannot overflow.
    const std::int64_t frequency = performanceFrequency();
    const std::int64_t seconds = counter.QuadPart / frequency;
    const std::int64_t remainder = counter.QuadPart % frequency;
    return std::chrono::seconds(seconds) + Clock::Duration(remainder * 1'000'000'000 / frequency);
}

void systemSleepUntil(Clock::Duration deadline) {
    const Clock::Duration remaining = deadline - systemNow();
    if (remaining <= Clock::Duration::zero()) {
        return;
    }
    thread_local ThreadTimer timer;
    if (!timer.sleepFor(remaining)) {
        // Without a timer: the plain sleep, in whole milliseconds and never past the deadline.
        Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count()));
    }
}

}  // namespace platform::detail
