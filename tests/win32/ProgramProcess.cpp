// SPDX-License-Identifier: MIT
#include "ProgramProcess.h"

#include <filesystem>
#include <stdexcept>

#include "Waiting.h"
#include "win32/ControlId.h"

namespace win32test {
namespace {

// The test's environment block with the settings added: NAME=VALUE strings, each ended by a NUL, and the
// block by another.
std::wstring environmentWith(const std::vector<std::wstring>& settings) {
    std::wstring block;
    const wchar_t* inherited = GetEnvironmentStringsW();
    // The inherited block ends with an empty string, so the loop stops at the NUL that follows the
    // last entry's NUL.
    for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
        block.append(entry).push_back(L'\0');
    }
    // The block returned by GetEnvironmentStringsW must be handed back to FreeEnvironmentStringsW.
    FreeEnvironmentStringsW(const_cast<wchar_t*>(inherited));
    // The settings come after the inherited entries and do not remove them, so an inherited name
    // set again appears twice.
    for (const std::wstring& setting : settings) {
        block.append(setting).push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

}  // namespace

std::wstring programUnderTest() {
    wchar_t configured[MAX_PATH] = {};
    // A return above zero means the variable is set and not empty.
    if (GetEnvironmentVariableW(L"VONDREL_PROGRAM", configured, MAX_PATH) > 0) {
        return configured;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path() / L"vondrel.exe").wstring();
}

ProgramProcess::ProgramProcess(const std::wstring& program, const std::vector<std::wstring>& settings,
                               const StartUp& startUp) {
    std::wstring environment = environmentWith(settings);
    // Quoting keeps a program path with spaces as one argument. CreateProcessW may write into the
    // command-line buffer, which is why a non-const data() is passed.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // STARTUPINFO's wShowWindow is used only when STARTF_USESHOWWINDOW is set.
    if (startUp.showCommand) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *startUp.showCommand;
    }
    // CREATE_UNICODE_ENVIRONMENT is needed because the block is wide characters. An empty folder
    // passes nullptr, so the child takes the caller's current folder.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        startUp.folder.empty() ? nullptr : startUp.folder.c_str(), &startup, &process_)) {
        throw std::runtime_error("Cannot start the program (error " + std::to_string(GetLastError()) + ").");
    }
}

ProgramProcess::~ProgramProcess() {
    // The program is ended with exit code 1 only when close gives nothing, that is, when it did
    // not end within kPatience. The handles are closed in every case.
    if (!close()) {
        TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

HWND ProgramProcess::findMainWindow() const {
    struct Search {
        DWORD process;
        HWND found;
    } search{process_.dwProcessId, nullptr};
    // The search walks the top-level windows. It matches a window by owning process and by the
    // form's class name, and returning FALSE stops at the first match.
    EnumWindows(
        [](HWND window, LPARAM state) -> BOOL {
            auto* s = reinterpret_cast<Search*>(state);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == s->process && std::wstring(name) == win32::kFormClassName) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ProgramProcess::mainWindow() const {
    HWND window = nullptr;
    // The predicate stores each window it finds, so the window returned is the one that was also
    // seen visible.
    if (!waitUntil([&] { return (window = findMainWindow()) != nullptr && IsWindowVisible(window); })) {
        throw std::runtime_error("The program shows no main window.");
    }
    return window;
}

std::optional<DWORD> ProgramProcess::close() {
    DWORD code = STILL_ACTIVE;
    // WM_CLOSE is posted only to a running program. One that has already ended just has its exit
    // code read.
    if (GetExitCodeProcess(process_.hProcess, &code) && code == STILL_ACTIVE) {
        PostMessageW(findMainWindow(), WM_CLOSE, 0, 0);
        // The process gets kPatience in milliseconds to end before close gives up with nothing.
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(kPatience.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
    }
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

}  // namespace win32test
