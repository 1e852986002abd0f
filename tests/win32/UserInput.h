// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WindowMessages.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

// A person's mouse and keyboard, through the system's input queue (SendInput): the input reaches the
// window under the mouse, or the control with the focus, as a user's does. Each function returns once
// the input is queued; the test then waits for what it brings about.
namespace win32test {

// Moves the mouse onto the point (screen coordinates). Throws std::runtime_error when the mouse does
// not get there.
void moveMouseTo(POINT point);
void clickAt(POINT point);
// At the centre of the window.
void clickOn(HWND window);
// Presses the left button at `from`, moves to `to` with the button held, and releases it there.
void drag(POINT from, POINT to);

enum class Shift { Up, Held };
void pressKey(WORD virtualKey, Shift shift = Shift::Up);

}  // namespace win32test
