// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

namespace driverpackage {

// What the system says of this error code, in UTF-8, with the code: "Access is denied. (error 5)".
std::string systemErrorText(DWORD error);

std::string utf8Of(const std::wstring& text);
std::wstring wideOf(const std::string& utf8);

// A step that failed: its name, what happened and what to do.
struct StepFailure {
    std::string name;
    std::string detail;
    std::string fix;
};

}  // namespace driverpackage
