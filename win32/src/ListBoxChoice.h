// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "platform/WindowMessages.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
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
    // Whether the mouse button was pressed on the list and not yet released, and what that press found:
    // the selection then, and whether it was on the selected row.
    bool pressed_ = false;
    int selectedAtPress_ = -1;
    bool pressedOnSelection_ = false;
};

}  // namespace win32
