// SPDX-License-Identifier: MIT
#include "WindowThread.h"

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "ControlReading.h"
#include "Waiting.h"
#include "win32/MessageLoop.h"

namespace win32test {
namespace {

// The class name is registered once per process for the message-only courier window that runs
// actions on the window's thread.
constexpr wchar_t kCourierClass[] = L"VondrelTestCourier";
// A private message above WM_APP, so no system message collides with it; courierProcedure treats
// only this message as an action and passes every other one to DefWindowProcW.
constexpr UINT kRunAction = WM_APP + 1;

// The sender passes the address of this record in lParam, and the window's thread writes any
// exception back into failure for the sender to rethrow.
struct Action {
    const std::function<void(win32::TFrmMainWin32&)>* action;
    win32::TFrmMainWin32* form;
    std::exception_ptr failure;
};

// Runs on the window's thread, because the courier was created there; an exception must not leave
// a window procedure, so each one is caught and stored.
LRESULT CALLBACK courierProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRunAction) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* action = reinterpret_cast<Action*>(lParam);
    try {
        (*action->action)(*action->form);
    } catch (...) {
        action->failure = std::current_exception();
    }
    return 0;
}

// The deleter destroys the courier when its OwnedWindow leaves scope in run, which is on the
// thread that created it, as DestroyWindow requires.
struct WindowCloser {
    void operator()(HWND window) const { DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowCloser>;

OwnedWindow createCourier() {
    // The function-local static registers the class only once, even across threads; a failed
    // registration stays 0, so this call and every later one throws.
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = courierProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kCourierClass;
        return RegisterClassExW(&windowClass);
    }();
    // HWND_MESSAGE makes the courier a message-only window: it is never shown, yet it takes sent
    // messages.
    HWND courier = registered != 0 ? CreateWindowExW(0, kCourierClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                     nullptr, GetModuleHandleW(nullptr), nullptr)
                                   : nullptr;
    if (courier == nullptr) {
        throw std::runtime_error("Cannot create the test's message window.");
    }
    return OwnedWindow(courier);
}

// Cancels every dialog and message box of the thread, as the Esc key would.
void dismissDialogs(DWORD thread) {
    // PostMessageW rather than SendMessageW, so the calling thread does not block on the thread
    // that runs the dialog.
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM) -> BOOL {
            if (classOf(window) == L"#32770") {
                PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            }
            // TRUE continues the enumeration, so every dialog of the thread gets the cancel.
            return TRUE;
        },
        0);
}

}  // namespace

WindowThread::WindowThread() {
    std::promise<void> created;
    std::future<void> ready = created.get_future();
    // The thread reads created only until it sets it, and the constructor does not return before
    // that, so the reference stays valid.
    thread_ = std::thread([this, &created] { run(created); });
    if (ready.wait_for(kPatience) != std::future_status::ready) {
        // A box that the window showed while it was being created waits for a user.
        dismissDialogs(threadId_);
        ready.wait();
    }
    try {
        // get rethrows a failure that run stored; the thread is joined first, because destroying a
        // joinable std::thread calls std::terminate.
        ready.get();
    } catch (...) {
        thread_.join();
        throw;
    }
}

// Polls ended_ every 50 ms and cancels dialogs on each round, since a modal box would keep the
// message loop from ending after WM_CLOSE.
WindowThread::~WindowThread() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    // A dialog that is still open, or that a handler opens while the window closes, is cancelled.
    while (!ended_) {
        dismissDialogs(threadId_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    thread_.join();
}

// The fields are set before set_value, so the constructor sees them once it wakes. running
// separates a failure during creation from a throw out of the message loop; the latter is
// swallowed, because the promise is already satisfied.
void WindowThread::run(std::promise<void>& created) {
    threadId_ = GetCurrentThreadId();
    bool running = false;
    try {
        win32::TFrmMainWin32 form;
        // The courier is declared after form, so it is destroyed before the form when the try
        // block ends.
        const OwnedWindow courier = createCourier();
        form_ = &form;
        window_ = form.handle();
        courier_ = courier.get();
        ShowWindow(window_, SW_SHOWNORMAL);
        SetForegroundWindow(window_);
        created.set_value();
        running = true;
        win32::runMessageLoop(window_);
    } catch (...) {
        if (!running) {
            created.set_exception(std::current_exception());
        }
    }
    // Set only after the form and courier are gone, so the destructor's loop stops once nothing is
    // left to cancel.
    ended_ = true;
}

HWND WindowThread::control(win32::ControlId id) const {
    return controlOf(window_, id);
}

void WindowThread::onWindowThread(const std::function<void(win32::TFrmMainWin32&)>& action) const {
    Action running{&action, form_, nullptr};
    DWORD_PTR result = 0;
    // Blocks until the courier procedure has run or kPatience milliseconds pass. A dialog's modal
    // loop also delivers sent messages, so actions still run while a box is open. A return of 0
    // means timeout or failure.
    if (SendMessageTimeoutW(courier_, kRunAction, 0, reinterpret_cast<LPARAM>(&running), SMTO_NORMAL,
                            static_cast<UINT>(kPatience.count()), &result) == 0) {
        throw std::runtime_error("The window's thread did not take the action.");
    }
    if (running.failure) {
        std::rethrow_exception(running.failure);
    }
}

}  // namespace win32test
