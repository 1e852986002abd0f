// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "dfu/Device.h"
#include "platform/Clock.h"

namespace cli {

// Round-trip times of a board's requests, summarised.
struct RoundTrips {
    double medianMs = 0;
    double p95Ms = 0;
    double maxMs = 0;
};

// What one board's requests cost: how many of each call, the round trips of the calls that reach the
// board, the busy times that the loader announced (bwPollTimeout) and the last failed call. One per board,
// used from its thread only.
class RequestStats final : public dfu::RequestObserver {
  public:
    void requestDone(const dfu::Result& result, std::chrono::nanoseconds roundTrip,
                     const DfuStatus* status) override;

    std::uint64_t count(dfu::Call call) const { return counts_.at(static_cast<std::size_t>(call)); }
    RoundTrips roundTrips() const;
    // The sum of the poll timeouts of every status read that reported dfuDNBUSY.
    std::chrono::milliseconds announcedPollTimeouts() const { return announced_; }
    const std::optional<dfu::Result>& lastFailure() const { return lastFailure_; }

  private:
    std::array<std::uint64_t, dfu::kCallCount> counts_{};
    std::vector<std::chrono::nanoseconds> roundTrips_;
    std::chrono::milliseconds announced_{};
    std::optional<dfu::Result> lastFailure_;
};

// The board's clock: passes every sleep to the real clock and adds up how long the sleeps took, which
// is the time the program waited for the loader.
class WaitRecordingClock final : public platform::Clock {
  public:
    explicit WaitRecordingClock(platform::Clock& clock) : clock_(clock) {}

    Duration now() const override { return clock_.now(); }
    void sleepUntil(Duration deadline) override;

    Duration waited() const { return waited_; }

  private:
    platform::Clock& clock_;
    Duration waited_{};
};

}  // namespace cli
