// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "win32/TFrmMainWin32.h"

namespace win32test {

// The main window as the program runs it, on a thread of the test's process: created, shown, made the
// foreground window, and served by the program's message loop until the window is closed. The test's
// own thread drives it as a user would and reads it through the system; the program's logic runs on the
// device library of this process, so a test arranges the simulated boards beforehand.
class WindowThread {
  public:
    WindowThread();
    // Cancels the dialogs that are still open, closes the window and waits for its thread.
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    HWND window() const { return window_; }
    HWND control(win32::ControlId id) const;

    // Runs `action` with the window on its own thread and waits for it: between two messages of
    // whatever message loop the thread runs (its own, or a dialog's).
    void onWindowThread(const std::function<void(win32::TFrmMainWin32&)>& action) const;
    // Waits until the window's thread has handled everything that was sent to it before.
    void settle() const {
        onWindowThread([](win32::TFrmMainWin32&) {});
    }

  private:
    void run(std::promise<void>& created);

    std::atomic<DWORD> threadId_{0};
    std::atomic<bool> ended_{false};
    std::thread thread_;
    win32::TFrmMainWin32* form_ = nullptr;
    HWND window_ = nullptr;
    HWND courier_ = nullptr;  // a message-only window on the window's thread that runs the actions
};

}  // namespace win32test
