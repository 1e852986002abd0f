// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <span>

#include "win32/ControlId.h"

namespace win32 {

// The main window as designed, in pixels at kDesignDotsPerInch; on a screen of another density every
// position, size and the font are scaled by the ratio of the densities.
inline constexpr int kDesignDotsPerInch = 96;

// A rectangle of the design: left and top within the parent's client area, width and height.
struct DesignRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

inline constexpr wchar_t kFormCaption[] = L"Vondrel V0.0";
// Where the window opens on the screen (it is not centred), and the size of its client area.
inline constexpr DesignRect kFormRect{358, 32, 489, 252};
inline constexpr int kListItemHeight = 13;
// "MS Sans Serif" at 8 points: 11 pixels high at the design density.
inline constexpr wchar_t kFontFace[] = L"MS Sans Serif";
inline constexpr int kFontPoints = 8;

enum class ControlKind { GroupBox, ListBox, Label, StaticText, Button, CheckBox, ProgressBar, MessageLine };

struct ControlDesign {
    ControlId id;
    std::optional<ControlId> parent;  // nothing: the window itself
    ControlKind kind;
    const wchar_t* caption;
    DesignRect rect;
};

// Every control of the window, parents before their children. Among the controls of one parent the
// order is the tab order (the system's Tab key follows the order in which the controls were created).
std::span<const ControlDesign> formControls();

}  // namespace win32
