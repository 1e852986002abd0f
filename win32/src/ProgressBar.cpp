// SPDX-License-Identifier: MIT
#include "ProgressBar.h"

#include <commctrl.h>

#include <algorithm>

namespace win32 {

void ProgressBar::setMaximum(int maximum) {
    // Measured before any field changes, so changeQuietly can compare it with the width after the
    // change.
    const int filledBefore = filledWidth();
    maximum_ = std::max(maximum, 0);
    if (position_ > maximum_) {
        position_ = maximum_;
        changeQuietly(PBM_SETPOS, static_cast<WPARAM>(position_), 0, filledBefore);
    }
    changeQuietly(PBM_SETRANGE32, 0, maximum_, filledBefore);
}

void ProgressBar::setPosition(int position) {
    const int filledBefore = filledWidth();
    position_ = std::clamp(position, 0, maximum_);
    changeQuietly(PBM_SETPOS, static_cast<WPARAM>(position_), 0, filledBefore);
}

int ProgressBar::filledWidth() const {
    RECT client{};
    GetClientRect(bar_, &client);
    // MulDiv rounds: a 473-pixel bar at position 15 of 7,168 gives 473*15/7168 = 0.99, so 1 pixel;
    // with no steps nothing is filled.
    return maximum_ > 0 ? MulDiv(client.right - client.left, position_, maximum_) : 0;
}

void ProgressBar::changeQuietly(UINT message, WPARAM wParam, LPARAM lParam, int filledBefore) {
    // With redraw off, the bar does not repaint for this message; it is marked for repainting
    // below only when its fill moved.
    SendMessageW(bar_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(bar_, message, wParam, lParam);
    SendMessageW(bar_, WM_SETREDRAW, TRUE, 0);
    if (filledWidth() != filledBefore) {
        InvalidateRect(bar_, nullptr, FALSE);
    }
}

}  // namespace win32
