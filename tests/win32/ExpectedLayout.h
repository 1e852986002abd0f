// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/FormDesign.h"
#include "win32/ControlId.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

namespace win32test {

// A text of the window's design (ASCII), as the system shows it.
std::wstring designText(std::string_view text);

// A control of the main window as it is designed, at 96 dots per inch, and as it opens with no board.
struct DesignedControl {
    std::string name;
    win32::ControlId id;
    const wchar_t* className;
    std::optional<win32::ControlId> parent;  // nothing: the window itself
    std::wstring caption;
    int left, top, width, height;  // within the parent's client area
    bool tabStop;
    bool enabled;
    LONG typeMask;  // the bits of the style that give the control's kind, and their value
    LONG type;
};

// Every control of the main window, in the order of the design.
const std::vector<DesignedControl>& designedControls();

// Checks that the window opens at its place with its client area's size, and that every control has its
// class, parent, kind, tab stop and place: the places and sizes scaled from the design to a screen of
// `dotsPerInch`.
void expectDesignedWindow(HWND window, int dotsPerInch);

}  // namespace win32test
