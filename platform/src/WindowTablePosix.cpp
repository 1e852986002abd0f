// SPDX-License-Identifier: MIT
// POSIX systems: the layer keeps its own table of windows, and posting hands a message to the
// window's sink at once.
#include <map>
#include <thread>

#include "ThreadMessages.h"
#include "platform/WindowMessages.h"

namespace platform {
namespace {

// The process's windows by handle. Handles are never reused, so a message for a window that has gone
// cannot reach a newer one.
class WindowTable {
  public:
    WindowHandle add(MessageSink& sink) {
        std::lock_guard lock(mutex_);
        WindowHandle handle = nextHandle_++;
        sinks_.emplace(handle, Window{&sink, std::this_thread::get_id()});
        return handle;
    }

    void remove(WindowHandle handle) {
        std::lock_guard lock(mutex_);
        sinks_.erase(handle);
    }

    bool post(WindowHandle handle, const WindowMessage& message) {
        std::lock_guard lock(mutex_);
        auto found = sinks_.find(handle);
        if (found == sinks_.end()) {
            return false;
        }
        found->second.sink->post(message);
        return true;
    }

    bool send(WindowHandle handle, const WindowMessage& message) {
        MessageSink* ownSink = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto found = sinks_.find(handle);
            if (found == sinks_.end()) {
                return false;
            }
            if (found->second.thread != std::this_thread::get_id()) {
                found->second.sink->post(message);
                return true;
            }
            ownSink = found->second.sink;
        }
        // Outside the lock: the handler may post, send or register windows. On its own thread the
        // window cannot go away while its handler runs.
        ownSink->send(message);
        return true;
    }

  private:
    struct Window {
        MessageSink* sink;
        std::thread::id thread;
    };

    std::mutex mutex_;
    WindowHandle nextHandle_ = 1;
    std::map<WindowHandle, Window> sinks_;
};

// Never destroyed: device watchers post from threads of their own, which may still run while the
// process's static objects are destroyed at exit.
WindowTable& windows() {
    static auto* table = new WindowTable;
    return *table;
}

}  // namespace

WindowRegistration::WindowRegistration(MessageSink& sink) : handle_(windows().add(sink)) {}

WindowRegistration::~WindowRegistration() {
    windows().remove(handle_);
}

bool PostMessage(WindowHandle window, const WindowMessage& message) {
    return windows().post(window, message);
}

bool SendMessage(WindowHandle window, const WindowMessage& message) {
    return windows().send(window, message);
}

namespace detail {

// Posted messages reach the sinks at once; there is no system queue to empty.
void deliverThreadMessages() {}

}  // namespace detail

}  // namespace platform
