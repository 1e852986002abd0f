// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "platform/WindowMessages.h"
#include "win32/ControlId.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

// What a window shows, read through the system's own messages, as an assistive tool reads it: from
// another thread or another process, without the program's help. Each read waits for the window's
// thread to answer (it answers between messages, and inside a dialog's message loop).
namespace win32test {

// The control of `window` (at any depth) with that identifier, or nullptr.
HWND findControl(HWND window, win32::ControlId id);
// The control or throws std::runtime_error, naming the identifier.
HWND controlOf(HWND window, win32::ControlId id);

std::wstring textOf(HWND window);
std::wstring classOf(HWND window);
LONG styleOf(HWND window);
// The window's rectangle in its parent's client area (for a top-level window, on the screen).
RECT rectInParent(HWND window);
RECT clientRectOnScreen(HWND window);
POINT centreOf(HWND window);

std::vector<std::wstring> listRows(HWND list);
int selectedRow(HWND list);
// The row's rectangle on the screen.
RECT rowOnScreen(HWND list, int row);

bool isTicked(HWND checkBox);
struct ProgressState {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    friend bool operator==(const ProgressState&, const ProgressState&) = default;
};
ProgressState progressOf(HWND bar);

// The control that has the keyboard focus on the window's thread, or nullptr.
HWND focusOf(HWND window);

// The visible dialog windows (message boxes, file dialogs) of the thread that runs `window`.
std::vector<HWND> dialogsOf(HWND window);
// The visible dialog of the window's thread with this caption, or nullptr.
HWND dialogCaptioned(HWND window, const std::wstring& caption);

}  // namespace win32test
