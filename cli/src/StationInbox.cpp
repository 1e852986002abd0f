// SPDX-License-Identifier: MIT
#include "StationInbox.h"

#include <chrono>

namespace cli {
namespace {

#ifdef _WIN32
// The system queues a window's posted messages for its thread, which takes them in only as it
// dispatches: the wait ends this often to do so. The bound of the delay from a board's arrival to its
// job on Windows.
constexpr std::chrono::milliseconds kSystemQueueInterval{20};
#else
// Posted messages reach the inbox at once and wake the wait.
constexpr std::chrono::hours kSystemQueueInterval{24};
#endif

}  // namespace

void StationInbox::post(const platform::WindowMessage& message) {
    queue_.post(message);
    {
        std::lock_guard lock(mutex_);
        ++posted_;
    }
    wake_.notify_all();
}

void StationInbox::jobEnded(const EndedJob& job) {
    {
        std::lock_guard lock(mutex_);
        ended_.push_back(job);
    }
    wake_.notify_all();
}

std::vector<EndedJob> StationInbox::wait(std::stop_token stop, const Handler& onPosted) {
    std::vector<EndedJob> ended;
    {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, stop, kSystemQueueInterval,
                       [this] { return posted_ != postedSeen_ || !ended_.empty(); });
        postedSeen_ = posted_;
        ended.swap(ended_);
    }
    // Outside the lock: dispatching takes in the system's queue on Windows, which posts to this inbox.
    queue_.dispatchAll(onPosted);
    return ended;
}

}  // namespace cli
