// SPDX-License-Identifier: MIT
#pragma once

#include "form/FormDesign.h"

namespace win32 {

// The window class of the main window, by which other programs (tests, automation) find it.
inline constexpr wchar_t kFormClassName[] = L"TFrmMain";

using ControlId = form::ControlId;

// The control identifier of each control of the main window (GetDlgCtrlID): counted in the order in which
// the window declares its controls, from above the dialog manager's own (IDOK, IDCANCEL).
inline constexpr int kFirstControlIdentifier = 101;

constexpr int controlIdentifier(ControlId id) {
    return kFirstControlIdentifier + static_cast<int>(id);
}

constexpr ControlId controlOfIdentifier(int identifier) {
    return static_cast<ControlId>(identifier - kFirstControlIdentifier);
}

}  // namespace win32
