// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/ExitCode.h"
#include "platform/WindowMessages.h"

namespace cli {

// How one board's job ended, as the station counts it.
struct EndedJob {
    std::uint64_t arrival = 0;
    bool handled = false;  // false: the board was never touched (no serial number could be taken)
    bool done = false;
    ExitCode exitCode = ExitCode::Done;
    std::string outcome;
};

// What the station's thread waits for: the messages of its window (device changes, from the device
// notifications and the device library) and the jobs that have ended. It is the window's sink: the
// window is registered with it on the station's thread, which is the one that waits.
class StationInbox final : public platform::MessageSink {
  public:
    using Handler = std::function<void(const platform::WindowMessage&)>;

    // Sent messages go to onSent at once, on the window's thread, as a window procedure's do.
    explicit StationInbox(Handler onSent) : queue_(std::move(onSent)) {}

    void post(const platform::WindowMessage& message) override;
    void send(const platform::WindowMessage& message) override { queue_.send(message); }
    // From a job's thread, as it ends.
    void jobEnded(const EndedJob& job);

    // Waits until a message is posted, a job ends or stop is requested; hands the posted messages to
    // onPosted and returns the jobs that ended. On the window's thread.
    std::vector<EndedJob> wait(std::stop_token stop, const Handler& onPosted);

  private:
    // Posted messages wait here; on Windows they first wait in the system's queue for the window's
    // thread, which the queue takes them from as it dispatches.
    platform::MessageQueue queue_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::uint64_t posted_ = 0;
    std::uint64_t postedSeen_ = 0;
    std::vector<EndedJob> ended_;
};

}  // namespace cli
