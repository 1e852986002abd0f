// SPDX-License-Identifier: MIT
#include "win32/ProgramStart.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace win32 {
namespace {

struct TaskMemoryDeleter {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

std::filesystem::path programFolder() {
    std::vector<wchar_t> name(MAX_PATH);
    while (GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())) >= name.size()) {
        name.resize(name.size() * 2);
    }
    return std::filesystem::path(name.data()).parent_path();
}

// The user's Documents folder, where it is now (it may have been moved, or redirected to a network or
// a cloud folder); empty when the system names none.
std::filesystem::path documentsFolder() {
    wchar_t* raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &raw);
    const std::unique_ptr<wchar_t, TaskMemoryDeleter> path(raw);
    return SUCCEEDED(result) ? std::filesystem::path(path.get()) : std::filesystem::path();
}

}  // namespace

void keepWindowWhileBusy() {
    DisableProcessWindowsGhosting();
}

void leaveTheProgramFolder() {
    std::error_code error;
    if (!std::filesystem::equivalent(std::filesystem::current_path(error), programFolder(), error)) {
        return;
    }
    const std::filesystem::path documents = documentsFolder();
    if (!documents.empty()) {
        // A Documents folder that cannot be entered leaves the program where it is: its dialogs then
        // open there, as they did before.
        SetCurrentDirectoryW(documents.c_str());
    }
}

void showNeverMaximised(HWND window, int showCommand) {
    const bool maximise = showCommand == SW_MAXIMIZE || showCommand == SW_SHOWMAXIMIZED;
    ShowWindow(window, maximise ? SW_SHOWNORMAL : showCommand);
    // The system may take the first show's state from the start-up information of the program that
    // started this one instead of the command given (SW_SHOWNORMAL then stands for "as asked").
    if (IsZoomed(window)) {
        ShowWindow(window, SW_RESTORE);
    }
}

}  // namespace win32
