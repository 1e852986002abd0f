// SPDX-License-Identifier: MIT
#include "ListBoxChoice.h"

#include <commctrl.h>

#include <utility>

namespace win32 {

ListBoxChoice::ListBoxChoice(HWND list, std::function<void()> chosen)
    : list_(list), chosen_(std::move(chosen)) {
    SetWindowSubclass(list_, procedure, 0, reinterpret_cast<DWORD_PTR>(this));
}

ListBoxChoice::~ListBoxChoice() {
    RemoveWindowSubclass(list_, procedure, 0);
}

int ListBoxChoice::selectedRow() const {
    return static_cast<int>(SendMessageW(list_, LB_GETCURSEL, 0, 0));
}

LRESULT CALLBACK ListBoxChoice::procedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(list, procedure, 0);
        return DefSubclassProc(list, message, wParam, lParam);
    }
    return reinterpret_cast<ListBoxChoice*>(self)->handle(message, wParam, lParam);
}

LRESULT ListBoxChoice::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // LB_ITEMFROMPOINT: the row in the low word, and 1 in the high word when the point lies
            // beside every row.
            const auto found = static_cast<DWORD>(SendMessageW(list_, LB_ITEMFROMPOINT, 0, lParam));
            pressed_ = true;
            selectedAtPress_ = selectedRow();
            pressedOnSelection_ =
                HIWORD(found) == 0 && selectedAtPress_ >= 0 && LOWORD(found) == selectedAtPress_;
            return DefSubclassProc(list_, message, wParam, lParam);
        }
        case WM_LBUTTONUP: {
            // A release over the list whose press was elsewhere chooses nothing. (The list holds the mouse
            // from a press to its release, but not after the second press of a double click.)
            const bool pressedHere = std::exchange(pressed_, false);
            const LRESULT result = DefSubclassProc(list_, message, wParam, lParam);
            const int selected = selectedRow();
            if (pressedHere && selected >= 0 && (selected != selectedAtPress_ || pressedOnSelection_)) {
                chosen_();
            }
            return result;
        }
        case WM_KEYDOWN:
        case WM_CHAR: {
            const int before = selectedRow();
            const LRESULT result = DefSubclassProc(list_, message, wParam, lParam);
            const int after = selectedRow();
            if (after >= 0 && after != before) {
                chosen_();
            }
            return result;
        }
        default:
            return DefSubclassProc(list_, message, wParam, lParam);
    }
}

}  // namespace win32
