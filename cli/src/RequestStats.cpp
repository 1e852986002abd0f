// SPDX-License-Identifier: MIT
#include "RequestStats.h"

#include <algorithm>
#include <cmath>

namespace cli {
namespace {

double milliseconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The value below which this share of the sorted values lies (nearest rank).
std::chrono::nanoseconds percentile(const std::vector<std::chrono::nanoseconds>& sorted, double share) {
    auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

void RequestStats::requestDone(const dfu::Result& result, std::chrono::nanoseconds roundTrip,
                               const DfuStatus* status) {
    ++counts_.at(static_cast<std::size_t>(result.call));
    // A look at what the library has seen of the device asks the device nothing: no round trip.
    if (qv8dfu::kindOf(result.call) != qv8dfu::FunctionKind::Watch) {
        roundTrips_.push_back(roundTrip);
    }
    if (!result) {
        lastFailure_ = result;
    }
    if (status != nullptr && status->bState == dfuDNBUSY) {
        announced_ += std::chrono::milliseconds(QVDFU_PollTimeout(status));
    }
}

RoundTrips RequestStats::roundTrips() const {
    if (roundTrips_.empty()) {
        return {};
    }
    std::vector<std::chrono::nanoseconds> sorted = roundTrips_;
    std::ranges::sort(sorted);
    return {milliseconds(percentile(sorted, 0.5)), milliseconds(percentile(sorted, 0.95)),
            milliseconds(sorted.back())};
}

void WaitRecordingClock::sleepUntil(Duration deadline) {
    Duration start = clock_.now();
    clock_.sleepUntil(deadline);
    waited_ += clock_.now() - start;
}

}  // namespace cli
