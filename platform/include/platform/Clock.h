// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

// Time as the program sees it: a monotonic "now" and blocking sleeps. The program sleeps through this
// port only, so that tests can run a 70-second erase wait in virtual time.
class Clock {
  public:
    using Duration = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    // Time since an arbitrary fixed origin; never goes backwards.
    virtual Duration now() const = 0;
    // Blocks until now() >= deadline; returns at once when the deadline has passed.
    virtual void sleepUntil(Duration deadline) = 0;
    // Blocks until deadline while something else takes its time (a simulated device answering): like
    // sleepUntil(), except that a test clock does not count it among the program's own sleeps.
    virtual void passUntil(Duration deadline) { sleepUntil(deadline); }

    void sleepFor(Duration duration) { sleepUntil(now() + duration); }
    // The platform's Sleep: blocks for the given number of milliseconds.
    void Sleep(std::uint32_t milliseconds) { sleepFor(std::chrono::milliseconds(milliseconds)); }
};

// Real time, from the system's monotonic high-resolution clock.
class SteadyClock final : public Clock {
  public:
    Duration now() const override;
    void sleepUntil(Duration deadline) override;
};

// The process's real clock.
Clock& steadyClock();

// Virtual time for tests: sleeping advances the time at once, and every sleep is recorded so that a
// test can check what the program waited for. Thread-safe.
class VirtualClock final : public Clock {
  public:
    Duration now() const override;
    void sleepUntil(Duration deadline) override;
    // Moves the time on to deadline, if it lies ahead, without recording a sleep.
    void passUntil(Duration deadline) override;

    // Moves the time on without recording a sleep.
    void advance(Duration duration);
    // The length of every sleep so far, in call order (a sleep whose deadline had passed records 0).
    std::vector<Duration> sleeps() const;
    void clearSleeps();

  private:
    mutable std::mutex mutex_;
    Duration now_{};
    std::vector<Duration> sleeps_;
};

}  // namespace platform
