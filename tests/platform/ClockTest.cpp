// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/Clock.h"

namespace {

using namespace std::chrono_literals;
using platform::Clock;

TEST(SteadyClock, NeverGoesBackwards) {
    Clock& clock = platform::steadyClock();
    Clock::Duration previous = clock.now();
    for (int reading = 0; reading < 100'000; ++reading) {
        const Clock::Duration now = clock.now();
        ASSERT_GE(now, previous) << "at reading " << reading;
        previous = now;
    }
}

TEST(SteadyClock, AgreesWithTheStandardSteadyClockOverASleep) {
    Clock& clock = platform::steadyClock();
    const auto standardStart = std::chrono::steady_clock::now();
    const Clock::Duration start = clock.now();
    std::this_thread::sleep_for(100ms);
    const Clock::Duration elapsed = clock.now() - start;
    const auto standardElapsed = std::chrono::steady_clock::now() - standardStart;
    // Both measured the same sleep, so a wrong unit (ticks taken for nanoseconds, a factor of 1,000)
    // shows; the margin is for a thread that loses the processor between the paired readings.
    EXPECT_GE(elapsed, 100ms);
    EXPECT_LE(elapsed, standardElapsed + 20ms);
    EXPECT_GE(elapsed, standardElapsed - 20ms);
}

class SteadyClockSleep : public ::testing::TestWithParam<Clock::Duration> {};

TEST_P(SteadyClockSleep, NeverEndsBeforeItsDeadline) {
    Clock& clock = platform::steadyClock();
    const Clock::Duration deadline = clock.now() + GetParam();
    clock.sleepUntil(deadline);
    EXPECT_GE(clock.now(), deadline);
}

// Below, about and well above the part that the clock spends yielding rather than sleeping.
INSTANTIATE_TEST_SUITE_P(Lengths, SteadyClockSleep,
                         ::testing::Values(Clock::Duration(0), Clock::Duration(100us), Clock::Duration(1ms),
                                           Clock::Duration(3ms), Clock::Duration(20ms)));

TEST(SteadyClock, PlatformSleepTakesMilliseconds) {
    Clock& clock = platform::steadyClock();
    const Clock::Duration start = clock.now();
    clock.Sleep(15);
    EXPECT_GE(clock.now() - start, 15ms);
}

TEST(VirtualClock, SleepsMoveTheTimeAndAreRecorded) {
    platform::VirtualClock clock;
    clock.sleepFor(5ms);
    clock.advance(2ms);
    clock.sleepUntil(1ms);  // already past
    clock.Sleep(70'000);
    EXPECT_EQ(clock.now(), 5ms + 2ms + 70s);
    EXPECT_EQ(clock.sleeps(), (std::vector<Clock::Duration>{5ms, 0ms, 70s}));
    clock.clearSleeps();
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(clock.now(), 5ms + 2ms + 70s);
}

}  // namespace
