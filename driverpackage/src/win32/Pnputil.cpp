// SPDX-License-Identifier: MIT
#include "Pnputil.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "SystemText.h"

namespace driverpackage {
namespace {

// Runs pnputil.exe from the system folder and interprets what it reports. addAndInstallDriver and
// deleteDriver build argument strings for runPnputil. runPnputil starts the tool with its output
// and error on one pipe, reads all of it, waits for the exit and returns a PnputilRun.
// packageAdded and publishedNameIn then judge that result, and a run that could not start has
// started false and a reason in failure.
constexpr unsigned long kNoDeviceMatched = 259;  // ERROR_NO_MORE_ITEMS
constexpr unsigned long kRestartNeeded = 3010;   // ERROR_SUCCESS_REBOOT_REQUIRED

std::filesystem::path systemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    // The length that GetSystemDirectoryW returns trims the MAX_PATH buffer to the path itself.
    folder.resize(GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size())));
    return folder;
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Runs pnputil with these arguments (each already quoted where it needs it), its output read through a
// pipe, and waits for it.
PnputilRun runPnputil(const std::wstring& arguments) {
    PnputilRun run;
    const std::filesystem::path program = systemFolder() / L"pnputil.exe";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        run.failure = systemErrorText(GetLastError());
        return run;
    }
    Handle reader(readEnd);
    Handle writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        const DWORD error = GetLastError();
        run.failure = error == ERROR_FILE_NOT_FOUND
                          ? utf8Of(program.wstring()) + " does not exist (Windows 10 and later have it)"
                          : systemErrorText(error);
        return run;
    }
    Handle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    writer.reset();  // the pipe ends when pnputil's copy of this end closes
    run.started = true;
    std::string raw;
    char buffer[4096];
    DWORD got = 0;
    // Reads until ReadFile fails or returns zero bytes, which happens once every copy of the write
    // end is closed: pnputil's when it exits, and this process's by the reset above. Reading
    // everything before waiting keeps pnputil from stalling on a full pipe.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got != 0) {
        raw.append(buffer, got);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    // Strips carriage returns and trailing newlines, so "a\r\nb\r\n" becomes "a\nb".
    std::erase(raw, '\r');
    while (!raw.empty() && raw.back() == '\n') {
        raw.pop_back();
    }
    run.output = raw;
    return run;
}

}  // namespace

PnputilRun addAndInstallDriver(const std::filesystem::path& inf) {
    return runPnputil(L"/add-driver \"" + inf.wstring() + L"\" /install");
}

PnputilRun deleteDriver(const std::string& publishedName) {
    return runPnputil(L"/delete-driver " + wideOf(publishedName) + L" /uninstall /force");
}

bool packageAdded(unsigned long exitCode) {
    return exitCode == 0 || exitCode == kNoDeviceMatched || exitCode == kRestartNeeded;
}

// Lowercases a copy, then accepts the first "oem" followed by at least one digit and ".inf".
// "Published Name: OEM12.INF" gives "oem12.inf", while "oem.inf" is passed over. The result is
// always lowercase.
std::optional<std::string> publishedNameIn(const std::string& output) {
    std::string lower = output;
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Searching again from at + 1 lets a failed candidate give way to a later one: "oemoem3.inf"
    // yields "oem3.inf".
    for (std::size_t at = lower.find("oem"); at != std::string::npos; at = lower.find("oem", at + 1)) {
        std::size_t end = at + 3;
        while (end < lower.size() && std::isdigit(static_cast<unsigned char>(lower[end]))) {
            ++end;
        }
        // end never passes the size, so at the string's end compare sees an empty piece and does
        // not match instead of throwing.
        if (end > at + 3 && lower.compare(end, 4, ".inf") == 0) {
            return lower.substr(at, end + 4 - at);
        }
    }
    return std::nullopt;
}

}  // namespace driverpackage
