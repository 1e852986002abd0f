// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WindowMessages.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

// What vondrel.exe settles with the system before and while it shows its window, so that the window
// behaves on a desktop as it was designed.
namespace win32 {

// Keeps the window itself on the screen while an operation takes no messages (a Read, a Write, an erase
// wait: by design no input meanwhile). Otherwise the system replaces it after 5 s by a frozen copy marked
// "Not Responding" and offers to end the program in the middle of a write.
void keepWindowWhileBusy();

// The file dialogs open in the current folder. Started from its Start menu entry, a pinned taskbar
// button or a double click in Explorer, the program's current folder is its own installation folder,
// where a user may not save a file: moves it to the user's Documents folder then. Any other current
// folder (a console's, a shortcut's "Start in") is kept.
void leaveTheProgramFolder();

// Shows the window as `showCommand` asks (the program's start-up state), but never maximised: the
// window has a fixed size, and a shortcut set to "Run: Maximized" or `start /max` must not change it.
void showNeverMaximised(HWND window, int showCommand);

}  // namespace win32
