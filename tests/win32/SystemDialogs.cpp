// SPDX-License-Identifier: MIT
#include "SystemDialogs.h"

#include <dlgs.h>

#include <algorithm>
#include <stdexcept>

#include "ControlReading.h"
#include "UserInput.h"
#include "Waiting.h"

namespace win32test {
namespace {

// EnumChildWindows also visits the children's children, so every descendant is collected, in
// enumeration order.
std::vector<HWND> childrenOf(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM found) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

bool isClass(HWND window, const wchar_t* name) {
    // The comparison is ordinal and ignores case, and the lengths of -1 mean both strings are
    // NUL-terminated.
    return CompareStringOrdinal(classOf(window).c_str(), -1, name, -1, TRUE) == CSTR_EQUAL;
}

// A button's caption without the ampersand that marks its access key.
std::wstring captionOf(HWND button) {
    std::wstring caption = textOf(button);
    // Every ampersand is removed, so "&Yes" gives "Yes".
    std::erase(caption, L'&');
    return caption;
}

}  // namespace

HWND waitForDialog(HWND window, const std::wstring& caption) {
    HWND dialog = nullptr;
    // The predicate keeps the dialog it found. On timeout, the message lists the captions of the
    // dialogs that are open, so a wrong caption shows up in the failure.
    if (!waitUntil([&] { return (dialog = dialogCaptioned(window, caption)) != nullptr; })) {
        std::string shown;
        for (HWND open : dialogsOf(window)) {
            shown += " '" + std::string(textOf(open).begin(), textOf(open).end()) + "'";
        }
        throw std::runtime_error("No dialog '" + std::string(caption.begin(), caption.end()) +
                                 "' appeared; open:" + (shown.empty() ? " none" : shown));
    }
    return dialog;
}

bool waitForNoDialog(HWND window) {
    return waitUntil([&] { return dialogsOf(window).empty(); });
}

FileDialogView readFileDialog(HWND dialog) {
    FileDialogView view;
    // The newer style of file dialog has the file-name combo box cmb13, and the older one has the
    // edit field edt1. cmb13 is tried first.
    HWND field = GetDlgItem(dialog, cmb13) != nullptr ? GetDlgItem(dialog, cmb13) : GetDlgItem(dialog, edt1);
    view.fileName = field != nullptr ? textOf(field) : L"";
    if (HWND types = GetDlgItem(dialog, cmb1)) {
        // The length does not count the terminator, hence the extra character and the resize
        // afterwards. CB_ERR is negative, so it leaves firstFilter empty.
        const auto length = SendMessageW(types, CB_GETLBTEXTLEN, 0, 0);
        if (length > 0) {
            std::wstring first(static_cast<std::size_t>(length) + 1, L'\0');
            SendMessageW(types, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first.data()));
            first.resize(static_cast<std::size_t>(length));
            view.firstFilter = first;
        }
    }
    HWND readOnly = GetDlgItem(dialog, chx1);
    view.readOnlyBoxShown = readOnly != nullptr && IsWindowVisible(readOnly);
    // A dialog counts as resizable when it has a sizing border.
    view.resizable = (styleOf(dialog) & WS_THICKFRAME) != 0;
    return view;
}

void chooseFile(HWND dialog, const std::wstring& fileName) {
    HWND field = GetDlgItem(dialog, cmb13) != nullptr ? GetDlgItem(dialog, cmb13) : GetDlgItem(dialog, edt1);
    if (field == nullptr) {
        throw std::runtime_error("The file dialog has no file-name field.");
    }
    DWORD_PTR result = 0;
    // The timeout keeps a dialog that stops answering from holding the test past kPatience. The
    // result is not used.
    SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fileName.c_str()), SMTO_NORMAL,
                        static_cast<UINT>(kPatience.count()), &result);
    // The OK button is pressed only after the text has been set, so the dialog accepts the name
    // that was typed.
    clickOn(GetDlgItem(dialog, IDOK));
}

void cancelDialog(HWND dialog) {
    clickOn(GetDlgItem(dialog, IDCANCEL));
}

MessageBoxView readMessageBox(HWND box) {
    MessageBoxView view;
    // The shared handle of the system's error icon. An icon control showing it marks an error box.
    const HICON errorIcon = LoadIconW(nullptr, IDI_ERROR);
    for (HWND child : childrenOf(box)) {
        // Only visible children count, so controls hidden in a box's template are left out.
        if (!IsWindowVisible(child)) {
            continue;
        }
        if (isClass(child, L"Button")) {
            view.buttons.push_back(captionOf(child));
        } else if (isClass(child, L"Static") && (styleOf(child) & SS_TYPEMASK) == SS_ICON) {
            // Once an error icon is seen, it stays true for any later icon.
            view.errorIcon = view.errorIcon ||
                             reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) == errorIcon;
        } else if (isClass(child, L"Static") && !textOf(child).empty()) {
            // If several static texts are not empty, the last one in enumeration order becomes the
            // text.
            view.text = textOf(child);
        }
    }
    return view;
}

void pressButton(HWND dialog, const std::wstring& caption) {
    for (HWND child : childrenOf(dialog)) {
        // The first visible button whose caption, without ampersands, equals `caption` is pressed.
        // If none matches, the call throws.
        if (isClass(child, L"Button") && IsWindowVisible(child) && captionOf(child) == caption) {
            clickOn(child);
            return;
        }
    }
    throw std::runtime_error("The dialog has no button '" + std::string(caption.begin(), caption.end()) +
                             "'.");
}

}  // namespace win32test
