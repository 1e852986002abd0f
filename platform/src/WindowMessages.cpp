// SPDX-License-Identifier: MIT
#include "platform/WindowMessages.h"

#include "ThreadMessages.h"

namespace platform {

void MessageQueue::send(const WindowMessage& message) {
    // A window procedure, when set, handles the message at once on the calling thread; without
    // one, the message is queued like a posted one.
    if (windowProcedure_) {
        windowProcedure_(message);
    } else {
        post(message);
    }
}

void MessageQueue::post(const WindowMessage& message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
}

std::size_t MessageQueue::dispatchAll(const Handler& handler) {
    std::size_t dispatched = 0;
    for (;;) {
        // Each pass first moves the system's pending messages into the queue, so messages that
        // handlers post during dispatch are handled before this returns.
        detail::deliverThreadMessages();
        WindowMessage message;
        {
            std::lock_guard lock(mutex_);
            if (messages_.empty()) {
                return dispatched;
            }
            message = messages_.front();
            messages_.pop_front();
        }
        // Outside the lock: the handler may post further messages, as a window's handler can.
        handler(message);
        ++dispatched;
    }
}

std::size_t MessageQueue::pending() const {
    // Pending system messages are moved in first, so the count includes them.
    detail::deliverThreadMessages();
    std::lock_guard lock(mutex_);
    return messages_.size();
}

}  // namespace platform
