// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WindowMessages.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

namespace win32 {

// The thread's message loop, until the main window is closed: hands each message to its window, with
// the dialog manager's keys (Tab and Shift+Tab between the controls, Space and Enter on a button) for
// the controls of `mainWindow`. Returns the exit code that the window's end posted.
int runMessageLoop(HWND mainWindow);

}  // namespace win32
