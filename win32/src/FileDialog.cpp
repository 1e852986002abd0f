// SPDX-License-Identifier: MIT
#include "FileDialog.h"

#include <commdlg.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "WideText.h"

namespace win32 {
namespace {

// The filter's description and pattern, each ended by a NUL; the literal's own NUL ends the list.
constexpr wchar_t kFilter[] = L"Motorola Files (*.s19)\0*.s19\0";
constexpr wchar_t kDefaultExtension[] = L"s19";
// Room for the longest path the system's wide-character calls take.
constexpr std::size_t kFileNameCapacity = 32768;

// The current folder by its full name. The system replaces an initial folder that equals the one this
// program gave its first dialog ever (as "." always would) by the folder it remembers from the last
// dialog; a full name differs whenever the program runs in another folder than on that first day.
std::wstring currentFolder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder.empty() ? std::wstring(L".") : folder;
}

}  // namespace

FileDialog::FileDialog(Purpose purpose, const wchar_t* title, const wchar_t* defaultFileName)
    : purpose_(purpose), title_(title), fileName_(defaultFileName) {}

std::optional<std::string> FileDialog::run(HWND owner) {
    std::vector<wchar_t> fileName(kFileNameCapacity, L'\0');
    const std::wstring initialFolder = currentFolder();
    fileName_.copy(fileName.data(), std::min(fileName_.size(), kFileNameCapacity - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = kFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName.data();
    dialog.nMaxFile = static_cast<DWORD>(fileName.size());
    dialog.lpstrInitialDir = initialFolder.c_str();
    dialog.lpstrTitle = title_;
    dialog.lpstrDefExt = kDefaultExtension;
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;

    const BOOL chosen = purpose_ == Purpose::Save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    if (!chosen) {
        if (const DWORD error = CommDlgExtendedError(); error != 0) {
            throw std::runtime_error("The file dialog could not be shown (common dialog error " +
                                     std::to_string(error) + "). Try again.");
        }
        return std::nullopt;
    }
    // Proposed again the next time the dialog runs.
    fileName_ = fileName.data();
    return utf8FromWide(fileName_);
}

}  // namespace win32
