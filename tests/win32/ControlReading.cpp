// SPDX-License-Identifier: MIT
#include "ControlReading.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

namespace win32test {
namespace {

// A read that the window's thread does not answer within this time fails the test instead of hanging.
constexpr UINT kAnswerTimeoutMs = 30000;

// The answer of the window's thread; 0 for a window that has gone meanwhile (a dialog that closes while
// the test looks at it).
LRESULT ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR answer = 0;
    // SendMessageTimeoutW returns 0 on failure or timeout, and only a window that still exists
    // makes that an error; for a window that has gone, answer stays 0, so textOf gives an empty
    // text and listRows no rows.
    if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, kAnswerTimeoutMs, &answer) == 0 &&
        IsWindow(window)) {
        throw std::runtime_error("The window did not answer message " + std::to_string(message) + ".");
    }
    return static_cast<LRESULT>(answer);
}

}  // namespace

// EnumChildWindows walks every descendant, not only direct children, so a control inside a group
// box is found too; the first match in that walk wins.
HWND findControl(HWND window, win32::ControlId id) {
    struct Search {
        int id;
        HWND found;
    } search{win32::controlIdentifier(id), nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM state) -> BOOL {
            // The lambda captures nothing, so it converts to the plain callback pointer; the
            // search state travels through the LPARAM.
            auto* s = reinterpret_cast<Search*>(state);
            if (GetDlgCtrlID(child) == s->id) {
                s->found = child;
                // Returning FALSE ends the enumeration at the first control with the identifier.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND controlOf(HWND window, win32::ControlId id) {
    HWND control = findControl(window, id);
    if (control == nullptr) {
        throw std::runtime_error("The window has no control " + std::to_string(static_cast<int>(id)) + ".");
    }
    return control;
}

std::wstring textOf(HWND window) {
    const auto length = static_cast<std::size_t>(ask(window, WM_GETTEXTLENGTH));
    // One more character for the null that WM_GETTEXT writes; its answer counts the characters
    // copied without the null, so resizing to it drops the null: for "OK !" the length is 4, the
    // buffer 5, the answer 4.
    std::wstring text(length + 1, L'\0');
    const auto copied =
        static_cast<std::size_t>(ask(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data())));
    text.resize(copied);
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    // A longer name is cut to fit; if the call fails, the zeroed buffer gives an empty string.
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

LONG styleOf(HWND window) {
    return GetWindowLongW(window, GWL_STYLE);
}

RECT rectInParent(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // GetWindowRect is in screen coordinates, and only a child window is mapped into its parent's
    // client area; a count of 2 makes MapWindowPoints treat the RECT as its two corner POINTs.
    if (HWND parent = (styleOf(window) & WS_CHILD) != 0 ? GetParent(window) : nullptr) {
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
}

RECT clientRectOnScreen(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

POINT centreOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // Screen coordinates, divided as integers: left 100 and right 201 give 150.
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::vector<std::wstring> listRows(HWND list) {
    std::vector<std::wstring> rows;
    const auto count = static_cast<int>(ask(list, LB_GETCOUNT));
    for (int row = 0; row < count; ++row) {
        const auto length = ask(list, LB_GETTEXTLEN, static_cast<WPARAM>(row));
        if (length < 0) {
            break;  // the window's thread has removed the row meanwhile
        }
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const auto copied =
            ask(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
        // LB_GETTEXT can answer LB_ERR if the row went between the two messages; the clamp then
        // keeps an empty row.
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
        rows.push_back(text);
    }
    return rows;
}

int selectedRow(HWND list) {
    // LB_ERR when no row is selected.
    return static_cast<int>(ask(list, LB_GETCURSEL));
}

RECT rowOnScreen(HWND list, int row) {
    RECT rect{};
    // The rectangle comes back in the list's client coordinates and is mapped to the screen for
    // clicks.
    ask(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
    MapWindowPoints(list, HWND_DESKTOP, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool isTicked(HWND checkBox) {
    // An indeterminate box counts as not ticked.
    return ask(checkBox, BM_GETCHECK) == BST_CHECKED;
}

ProgressState progressOf(HWND bar) {
    // PBM_GETRANGE answers the low limit when wParam is TRUE and the high limit when it is FALSE.
    return {static_cast<int>(ask(bar, PBM_GETRANGE, TRUE)), static_cast<int>(ask(bar, PBM_GETRANGE, FALSE)),
            static_cast<int>(ask(bar, PBM_GETPOS))};
}

HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // The focus is read from the GUI state of the thread that owns the window; a failed query
    // gives nullptr.
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

std::vector<HWND> dialogsOf(HWND window) {
    std::vector<HWND> dialogs;
    // EnumThreadWindows visits only the top-level windows of that thread.
    EnumThreadWindows(
        GetWindowThreadProcessId(window, nullptr),
        [](HWND candidate, LPARAM found) -> BOOL {
            // The system's dialog class.
            if (IsWindowVisible(candidate) && classOf(candidate) == L"#32770") {
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(candidate);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&dialogs));
    return dialogs;
}

HWND dialogCaptioned(HWND window, const std::wstring& caption) {
    for (HWND dialog : dialogsOf(window)) {
        // The comparison is exact and case-sensitive; the first match in enumeration order is
        // returned.
        if (textOf(dialog) == caption) {
            return dialog;
        }
    }
    return nullptr;
}

}  // namespace win32test
