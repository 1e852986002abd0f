// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include "win32/ControlId.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

namespace win32test {

// A control of the main window as it is designed, at 96 dots per inch, and as it opens with no board.
struct DesignedControl {
    const char* name;
    win32::ControlId id;
    const wchar_t* className;
    std::optional<win32::ControlId> parent;  // nothing: the window itself
    const wchar_t* caption;
    int left, top, width, height;  // within the parent's client area
    bool tabStop;
    bool enabled;
    LONG typeMask;  // the bits of the style that give the control's kind, and their value
    LONG type;
};

// Every control of the main window.
const std::vector<DesignedControl>& designedControls();

// Checks that the window opens at its place with its client area's size, and that every control has its
// class, parent, kind, tab stop and place: the places and sizes scaled from the design to a screen of
// `dotsPerInch`.
void expectDesignedWindow(HWND window, int dotsPerInch);

}  // namespace win32test
