// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace platform {

// A window as the device library and the device watchers know it: a number that the window registered.
// 0 names no window.
using WindowHandle = std::uintptr_t;

// Window parameters are 32-bit, as the device library's interface takes them.
struct WindowMessage {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;

    friend bool operator==(const WindowMessage&, const WindowMessage&) = default;
};

// Hands a message to a window. post() may be called from any thread and must not block on the window:
// it queues the message, and the window's thread handles it later. send() is called only on the
// window's own thread and handles the message before it returns.
class MessageSink {
  public:
    virtual void post(const WindowMessage& message) = 0;
    virtual void send(const WindowMessage& message) = 0;

  protected:
    ~MessageSink() = default;
};

// Registers a window's sink for the life of this object; handle() is what the window hands to the
// device library and to the device notifications. The thread that registers the sink is the window's
// own thread, and the one that ends the registration. On Windows the window is a system window, whose
// messages reach the sink through that thread's message loop; the constructor throws std::system_error
// when the system refuses to create it.
class WindowRegistration {
  public:
    explicit WindowRegistration(MessageSink& sink);
    ~WindowRegistration();
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    WindowHandle handle() const { return handle_; }

  private:
    WindowHandle handle_;
};

// On Windows, windows.h defines PostMessage and SendMessage as macros: a file that includes it includes
// this header first and undefines the two macros after windows.h.

// Posts a message to a registered window from any thread. Returns false when no window has that handle
// (it was never registered, or has gone), as the platform's PostMessage does.
bool PostMessage(WindowHandle window, const WindowMessage& message);

// Sends a message to a registered window: on the window's own thread its sink handles the message
// before this returns; from any other thread the message is posted. Returns false when no window has
// that handle.
bool SendMessage(WindowHandle window, const WindowMessage& message);

// A sink that keeps posted messages until the owning thread dispatches them: the message loop of a
// window without a GUI toolkit (tests, command-line use). Sent messages go to the window procedure at
// once; a queue without one keeps them like posted messages. dispatchAll() and pending() first take in
// what the system holds for the calling thread's windows, so they are called on the window's thread.
class MessageQueue final : public MessageSink {
  public:
    using Handler = std::function<void(const WindowMessage&)>;

    MessageQueue() = default;
    explicit MessageQueue(Handler windowProcedure) : windowProcedure_(std::move(windowProcedure)) {}

    void post(const WindowMessage& message) override;
    void send(const WindowMessage& message) override;

    // Hands every queued message, and every message posted meanwhile, to the handler in posting order.
    // Returns how many were handed on.
    std::size_t dispatchAll(const Handler& handler);
    std::size_t pending() const;

  private:
    Handler windowProcedure_;
    mutable std::mutex mutex_;
    std::deque<WindowMessage> messages_;
};

}  // namespace platform
