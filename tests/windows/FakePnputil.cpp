// SPDX-License-Identifier: MIT
// A stand-in for Windows' pnputil.exe, for the setup program's tests under Wine, which has no pnputil: it
// appends its arguments to the file that FAKE_PNPUTIL_LOG names, prints what pnputil prints for a driver
// package that it added as oem7.inf, and ends with the exit code FAKE_PNPUTIL_EXIT_CODE (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <cwchar>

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
    std::printf(
        "Microsoft PnP Utility\r\n\r\nAdding driver package:  vondrel-dfu-winusb.inf\r\n"
        "Driver package added successfully.\r\nPublished Name:         oem7.inf\r\n");
    const wchar_t* code = _wgetenv(L"FAKE_PNPUTIL_EXIT_CODE");
    return code != nullptr ? static_cast<int>(std::wcstol(code, nullptr, 10)) : 0;
}
