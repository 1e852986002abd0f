// SPDX-License-Identifier: MIT
// The program vondrel.exe: the main window on the system's own controls, and its message loop.
#include <exception>

#include "win32/MessageLoop.h"
#include "win32/TFrmMainWin32.h"

// After the window's headers, which include windows.h in the order the platform layer needs.
#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    try {
        win32::TFrmMainWin32 FrmMain;
        ShowWindow(FrmMain.handle(), showCommand);
        return win32::runMessageLoop(FrmMain.handle());
    } catch (const std::exception& error) {
        // The window could not be created: there is nothing else to show it in.
        MessageBoxA(nullptr, error.what(), "Vondrel", MB_OK | MB_ICONERROR);
        return 1;
    }
}
