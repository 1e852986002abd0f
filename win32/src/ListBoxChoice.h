// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <functional>

#include "platform/WindowMessages.h"
#undef PostMessage
#undef SendMessage

namespace win32 {

// Tells when the user chose a row of a single-selection list box: a mouse click on a row (also on the
// row already selected, which is chosen again), a drag that ends on another row, or a key that moves
// the selection (once per move). The list taking the focus chooses nothing, and neither does a row that
// the program selects.
class ListBoxChoice {
  public:
    // Watches `list` for as long as this object lives; `chosen` runs after the list has handled the
    // input, with the chosen row selected.
    ListBoxChoice(HWND list, std::function<void()> chosen);
    ~ListBoxChoice();
    ListBoxChoice(const ListBoxChoice&) = delete;
    ListBoxChoice& operator=(const ListBoxChoice&) = delete;

  private:
    static LRESULT CALLBACK procedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    int selectedRow() const;

    HWND list_;
    std::function<void()> chosen_;
    // What the last press of the mouse button found: the selection then, and whether it was on it.
    int selectedAtPress_ = -1;
    bool pressedOnSelection_ = false;
};

}  // namespace win32
