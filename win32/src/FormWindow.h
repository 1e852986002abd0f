// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "platform/WindowMessages.h"
#include "win32/ControlId.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

namespace win32 {

// What the main window hands on to the program: the events that its logic handles.
class FormEvents {
  public:
    virtual void buttonClicked(ControlId button) = 0;
    // A message posted with FormWindow::post, now on the window's thread.
    virtual void windowMessage(const platform::WindowMessage& message) = 0;
    // The window is being destroyed; its controls still exist.
    virtual void windowDestroyed() = 0;

  protected:
    ~FormEvents() = default;
};

// The main window and its controls: the system's own controls (group boxes, a list box, static texts,
// buttons, check boxes, a progress bar) at their designed places, in the classic 8-point font, scaled
// to the density of the screen the window is on, also when it moves to a screen of another density.
// The window is created hidden, on the calling thread, which then runs its message loop.
class FormWindow {
  public:
    // Throws std::system_error when the system refuses to create the window or a control.
    FormWindow();
    ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    HWND handle() const { return window_; }
    HWND control(ControlId id) const;

    // From now on the window's events go to `events` (until then they are dropped: the program's
    // handlers are not yet there).
    void attach(FormEvents& events);
    // Queues a message for the window's thread, from any thread; it reaches FormEvents::windowMessage.
    void post(const platform::WindowMessage& message) const;
    // Destroys the window now, while its owner can still handle windowDestroyed; a no-op once it is gone.
    void destroy();

  private:
    struct FontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    // Sizes the window and places the controls for a screen of this density, in a font of its size.
    void place(UINT dotsPerInch);
    int scaled(int designPixels) const;
    void drawMessageLine(const DRAWITEMSTRUCT& item) const;
    void noteActivation(WPARAM state);

    FormEvents* events_ = nullptr;
    // Set once by the constructor, before any other thread can post to it.
    HWND window_ = nullptr;
    bool destroyed_ = false;
    std::vector<HWND> controls_;  // by ControlId, from the first
    Font font_;
    UINT dotsPerInch_ = 0;
    // The control that had the focus when the window was last deactivated; it gets it back.
    HWND focusedControl_ = nullptr;
};

}  // namespace win32
