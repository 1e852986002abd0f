// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowMessages.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

namespace win32test {

// How a shortcut or a console starts the program: in which folder, and in which state its window is to be
// shown (as STARTUPINFO hands it on; nothing for the system's default).
struct StartUp {
    std::filesystem::path folder;  // empty: the test's own current folder
    std::optional<WORD> showCommand;
};

// The program vondrel.exe, started as a user starts it, with the test's environment and some variables
// more. A program still running when the object goes is closed, or ended when it does not close.
class ProgramProcess {
  public:
    // `settings` are NAME=VALUE entries added to the environment.
    ProgramProcess(const std::wstring& program, const std::vector<std::wstring>& settings,
                   const StartUp& startUp = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Waits for the program's main window; throws std::runtime_error when none appears.
    HWND mainWindow() const;
    // Closes the main window as the user does and waits for the program to end: its exit code, or
    // nothing when it does not end.
    std::optional<DWORD> close();

  private:
    // The program's main window, visible or not yet, or nullptr.
    HWND findMainWindow() const;

    PROCESS_INFORMATION process_{};
};

// The program the tests start: VONDREL_PROGRAM when set (an installed copy), else vondrel.exe beside the
// test program.
std::wstring programUnderTest();

}  // namespace win32test
