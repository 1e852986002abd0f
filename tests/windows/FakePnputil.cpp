// SPDX-License-Identifier: MIT
// A stand-in for Windows' pnputil.exe, for the tests under Wine, which has no pnputil: it appends its
// arguments to the file that FAKE_PNPUTIL_LOG names and ends with the exit code FAKE_PNPUTIL_EXIT_CODE (0
// when unset). As pnputil does, /add-driver prints that it added the package as oem7.inf and, when it
// succeeds, puts the package's INF into the system's INF folder as oem7.inf (the driver store's name for
// it); /delete-driver oem7.inf removes that file again.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::wstring publishedInf() {
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\INF\\oem7.inf";
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (const wchar_t* log = _wgetenv(L"FAKE_PNPUTIL_LOG")) {
        if (std::FILE* file = _wfopen(log, L"a")) {
            for (int i = 1; i < argc; ++i) {
                std::fwprintf(file, i == 1 ? L"%ls" : L" %ls", argv[i]);
            }
            std::fputwc(L'\n', file);
            std::fclose(file);
        }
    }
    const wchar_t* code = _wgetenv(L"FAKE_PNPUTIL_EXIT_CODE");
    const int exitCode = code != nullptr ? static_cast<int>(std::wcstol(code, nullptr, 10)) : 0;
    if (argc >= 3 && std::wcscmp(argv[1], L"/add-driver") == 0) {
        std::printf(
            "Microsoft PnP Utility\r\n\r\nAdding driver package:  vondrel-dfu-winusb.inf\r\n"
            "Driver package added successfully.\r\nPublished Name:         oem7.inf\r\n");
        if (exitCode == 0) {
            CopyFileW(argv[2], publishedInf().c_str(), FALSE);
        }
    } else if (argc >= 3 && std::wcscmp(argv[1], L"/delete-driver") == 0 &&
               std::wcscmp(argv[2], L"oem7.inf") == 0 && exitCode == 0) {
        DeleteFileW(publishedInf().c_str());
        std::printf("Microsoft PnP Utility\r\n\r\nDriver package deleted successfully.\r\n");
    }
    return exitCode;
}
