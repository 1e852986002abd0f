// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "platform/WindowMessages.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

// The system's file dialogs and message boxes as a user meets them: found among the windows of the
// thread that shows them, read through their controls, and answered through their controls.
namespace win32test {

// Waits for the visible dialog of `window`'s thread with this caption; throws std::runtime_error when
// none appears.
HWND waitForDialog(HWND window, const std::wstring& caption);
// Waits until no dialog of `window`'s thread is open any more; false when one stays.
bool waitForNoDialog(HWND window);

// A common Open or Save dialog.
struct FileDialogView {
    std::wstring fileName;     // what its file-name field holds
    std::wstring firstFilter;  // the first entry of its file-type list
    bool readOnlyBoxShown = false;
    bool resizable = false;
};
FileDialogView readFileDialog(HWND dialog);
// Types the file name into the dialog's file-name field and presses its OK button with the mouse.
void chooseFile(HWND dialog, const std::wstring& fileName);
// Presses the dialog's Cancel button with the mouse.
void cancelDialog(HWND dialog);

// A message box.
struct MessageBoxView {
    std::wstring text;
    bool errorIcon = false;
    std::vector<std::wstring> buttons;
};
MessageBoxView readMessageBox(HWND box);
// Presses the box's button with this caption with the mouse.
void pressButton(HWND dialog, const std::wstring& caption);

}  // namespace win32test
