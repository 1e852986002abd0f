// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "platform/WindowMessages.h"

namespace {

using platform::MessageQueue;
using platform::WindowMessage;
using platform::WindowRegistration;

// The largest 32-bit value. The Extremes cases use it to check that all 32 bits of every field
// arrive, and sample counts down from it so that each message's third field differs.
constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();

// A window without a toolkit: its queue and the messages its procedure handled, in order.
struct Window {
    // handled and handlingThreads grow together in handle, one entry per handled message, so entry
    // i of each belongs to the same message.
    std::vector<WindowMessage> handled;
    std::vector<std::thread::id> handlingThreads;
    // Members are built in declaration order, so both vectors exist before the queue can call
    // handle. The registration takes the queue and is declared after it, so it is destroyed before
    // the queue.
    MessageQueue queue{[this](const WindowMessage& message) { handle(message); }};
    WindowRegistration registration{queue};

    void handle(const WindowMessage& message) {
        handled.push_back(message);
        handlingThreads.push_back(std::this_thread::get_id());
    }
    // Returns the count that dispatchAll reports, which
    // QueuesUntilTheWindowDispatchesInPostingOrder compares with the number of messages posted.
    std::size_t dispatch() {
        return queue.dispatchAll([this](const WindowMessage& message) { handle(message); });
    }
};

// Message i is {0x0400 + i, 3 * i, kAll - i}; for example, index 2 gives {0x0402, 6, kAll - 2}.
// Every field differs between messages, so a dropped, repeated or reordered message shows in the
// comparison.
std::vector<WindowMessage> sample(std::uint32_t count) {
    std::vector<WindowMessage> messages;
    for (std::uint32_t index = 0; index < count; ++index) {
        messages.push_back({0x0400 + index, index * 3, kAll - index});
    }
    return messages;
}

// Posting alone must not run the procedure: handled stays empty and pending counts all 50 until
// dispatch handles them and empties the queue.
TEST(PostMessage, QueuesUntilTheWindowDispatchesInPostingOrder) {
    Window window;
    const std::vector<WindowMessage> messages = sample(50);
    for (const WindowMessage& message : messages) {
        ASSERT_TRUE(platform::PostMessage(window.registration.handle(), message));
    }
    EXPECT_TRUE(window.handled.empty());
    EXPECT_EQ(window.queue.pending(), messages.size());
    EXPECT_EQ(window.dispatch(), messages.size());
    EXPECT_EQ(window.handled, messages);
    EXPECT_EQ(window.queue.pending(), 0u);
}

// Every 32-bit value survives the trip, whatever the system's message parameters are.
class PostMessageValues : public ::testing::TestWithParam<WindowMessage> {};

// Each value is both posted and sent on the window's own thread. The sent copy is handled at once
// and the posted one at dispatch, so both must come out equal to the parameter.
TEST_P(PostMessageValues, ArriveUnchanged) {
    Window window;
    ASSERT_TRUE(platform::PostMessage(window.registration.handle(), GetParam()));
    ASSERT_TRUE(platform::SendMessage(window.registration.handle(), GetParam()));
    window.dispatch();
    EXPECT_EQ(window.handled, (std::vector<WindowMessage>{GetParam(), GetParam()}));
}

// Each field takes 0 and kAll, with 0x80000000 and 0x7FFFFFFF on either side of the sign bit, plus
// a few mixed values.
INSTANTIATE_TEST_SUITE_P(Extremes, PostMessageValues,
                         ::testing::Values(WindowMessage{0, 0, 0}, WindowMessage{kAll, kAll, kAll},
                                           WindowMessage{0x8001, 0x80000000u, 0x7FFFFFFF},
                                           WindowMessage{0x0219, 0x8004, 1}, WindowMessage{0x0400, 1, kAll}));

// join completes all 200 posts before dispatch. Every recorded thread id must then be the test's
// own thread, not the poster's.
TEST(PostMessage, FromOtherThreadsReachesTheWindowOnItsOwnThread) {
    Window window;
    const std::vector<WindowMessage> messages = sample(200);
    std::thread poster([&] {
        for (const WindowMessage& message : messages) {
            EXPECT_TRUE(platform::PostMessage(window.registration.handle(), message));
        }
    });
    poster.join();
    window.dispatch();
    EXPECT_EQ(window.handled, messages);
    for (std::thread::id thread : window.handlingThreads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

// The two live windows must have distinct handles; a message posted to the second must not show up
// when the first dispatches.
TEST(PostMessage, ReachesOnlyTheWindowItNames) {
    Window first;
    Window second;
    ASSERT_NE(first.registration.handle(), second.registration.handle());
    ASSERT_TRUE(platform::PostMessage(second.registration.handle(), {0x0401, 2, 3}));
    first.dispatch();
    second.dispatch();
    EXPECT_TRUE(first.handled.empty());
    EXPECT_EQ(second.handled, (std::vector<WindowMessage>{{0x0401, 2, 3}}));
}

// Message 1 posts 2, and 2 posts 3; 3 posts nothing because of the `< 3` guard. All three must be
// handled within the one dispatchAll call.
TEST(PostMessage, MessagesPostedWhileDispatchingAreHandledInTheSameTurn) {
    Window window;
    std::vector<WindowMessage> handled;
    ASSERT_TRUE(platform::PostMessage(window.registration.handle(), {1, 0, 0}));
    window.queue.dispatchAll([&](const WindowMessage& message) {
        handled.push_back(message);
        if (message.message < 3) {
            EXPECT_TRUE(platform::PostMessage(window.registration.handle(), {message.message + 1, 0, 0}));
        }
    });
    EXPECT_EQ(handled, (std::vector<WindowMessage>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
}

// A send on the window's own thread runs the procedure before returning, ahead of an earlier post
// that is still queued.
TEST(SendMessage, OnTheWindowsThreadIsHandledBeforeItReturns) {
    Window window;
    ASSERT_TRUE(platform::PostMessage(window.registration.handle(), {0x0400, 0, 0}));
    ASSERT_TRUE(platform::SendMessage(window.registration.handle(), {0x0401, 0, 0}));
    // The sent message overtook the posted one, which still waits in the queue.
    EXPECT_EQ(window.handled, (std::vector<WindowMessage>{{0x0401, 0, 0}}));
    window.dispatch();
    EXPECT_EQ(window.handled, (std::vector<WindowMessage>{{0x0401, 0, 0}, {0x0400, 0, 0}}));
}

TEST(SendMessage, FromAnotherThreadIsPostedWithoutWaitingForTheWindow) {
    Window window;
    // The window's thread does not dispatch until the other thread has returned: a send that waited
    // for the window would never return.
    std::thread sender([&] {
        EXPECT_TRUE(platform::SendMessage(window.registration.handle(), {0x0402, 7, 8}));
    });
    sender.join();
    // Still empty after the sender returned: the message was queued, not run on the sender's
    // thread.
    EXPECT_TRUE(window.handled.empty());
    window.dispatch();
    EXPECT_EQ(window.handled, (std::vector<WindowMessage>{{0x0402, 7, 8}}));
    EXPECT_EQ(window.handlingThreads, (std::vector<std::thread::id>{std::this_thread::get_id()}));
}

// A queue built without a procedure has nothing to call on a send, so the message waits for
// dispatchAll like a posted one.
TEST(SendMessage, AQueueWithoutAProcedureKeepsSentMessagesLikePostedOnes) {
    MessageQueue queue;
    WindowRegistration registration(queue);
    ASSERT_TRUE(platform::SendMessage(registration.handle(), {0x0403, 1, 2}));
    std::vector<WindowMessage> handled;
    queue.dispatchAll([&](const WindowMessage& message) { handled.push_back(message); });
    EXPECT_EQ(handled, (std::vector<WindowMessage>{{0x0403, 1, 2}}));
}

// Handle 0 is never a registered window, so both calls report failure.
TEST(WindowHandles, NoWindowHasTheHandleZero) {
    EXPECT_FALSE(platform::PostMessage(0, {0x0400, 0, 0}));
    EXPECT_FALSE(platform::SendMessage(0, {0x0400, 0, 0}));
}

// The window is destroyed before later is created, so later might be given the same handle number;
// the old handle must still refuse messages, and later must receive nothing.
TEST(WindowHandles, AWindowThatHasGoneTakesNoMoreMessages) {
    auto window = std::make_unique<Window>();
    const platform::WindowHandle handle = window->registration.handle();
    ASSERT_NE(handle, 0u);
    window.reset();
    Window later;  // may not inherit the handle's messages
    EXPECT_FALSE(platform::PostMessage(handle, {0x0400, 0, 0}));
    EXPECT_FALSE(platform::SendMessage(handle, {0x0400, 0, 0}));
    later.dispatch();
    EXPECT_TRUE(later.handled.empty());
}

// The message queued for leaving must not surface in survivor's queue after leaving is destroyed.
TEST(WindowHandles, MessagesStillQueuedForAWindowThatGoesAreDropped) {
    Window survivor;
    {
        Window leaving;
        ASSERT_TRUE(platform::PostMessage(leaving.registration.handle(), {0x0400, 0, 0}));
    }
    survivor.dispatch();
    EXPECT_TRUE(survivor.handled.empty());
}

}  // namespace
