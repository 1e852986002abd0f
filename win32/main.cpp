// SPDX-License-Identifier: MIT
// The program vondrel.exe: the main window on the system's own controls, and its message loop.
#include <exception>
#include <string>

#include "form/FormDesign.h"
#include "win32/MessageLoop.h"
#include "win32/ProgramStart.h"
#include "win32/TFrmMainWin32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
    win32::keepWindowWhileBusy();
    win32::leaveTheProgramFolder();
    try {
        win32::TFrmMainWin32 FrmMain;
        win32::showNeverMaximised(FrmMain.handle(), showCommand);
        return win32::runMessageLoop(FrmMain.handle());
    } catch (const std::exception& error) {
        // The window could not be created: there is nothing else to show it in.
        MessageBoxA(nullptr, error.what(), std::string(form::kProgramName).c_str(), MB_OK | MB_ICONERROR);
        return 1;
    }
}
