// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WindowMessages.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

namespace win32 {

// The window's progress bar, repainted only when what it shows changes. The system's bar repaints itself
// at once whenever its position changes (2 to 3 ms each under Wine), while the operations set the
// position before every 8-byte block (7,168 of them for a 60 KB board) and a 473-pixel bar fills one more
// pixel only every 15 blocks or so. This bar takes every range and position as they come, and is marked
// for repainting (at the window's next Update) only when its filled width changes.
class ProgressBar {
  public:
    // The bar as the window creates it: no steps, position 0.
    explicit ProgressBar(HWND bar) : bar_(bar) {}

    // The number of steps; a position beyond it comes down to it.
    void setMaximum(int maximum);
    // Kept within 0 and the maximum.
    void setPosition(int position);

  private:
    int filledWidth() const;
    // Hands the message to the bar with its own repainting held back, and marks the bar for repainting
    // when the filled width differs from filledBefore.
    void changeQuietly(UINT message, WPARAM wParam, LPARAM lParam, int filledBefore);

    HWND bar_;
    // What the bar holds: only this class changes it.
    int maximum_ = 0;
    int position_ = 0;
};

}  // namespace win32
