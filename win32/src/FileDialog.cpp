// SPDX-License-Identifier: MIT
#include "FileDialog.h"

#include <commdlg.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "WideText.h"

namespace win32 {
namespace {

// Room for the longest path the system's wide-character calls take.
constexpr std::size_t kFileNameCapacity = 32768;

// The filter's description and pattern, each ended by a NUL; the string's own NUL ends the list.
std::wstring filter() {
    return wideFromLatin1(form::kFileFilterDescription) + L'\0' + wideFromLatin1(form::kFileFilterPattern) +
           L'\0';
}

// The current folder by its full name. The system replaces an initial folder that equals the one this
// program gave its first dialog ever (as "." always would) by the folder it remembers from the last
// dialog; a full name differs whenever the program runs in another folder than on that first day.
std::wstring currentFolder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder.empty() ? std::wstring(L".") : folder;
}

}  // namespace

FileDialog::FileDialog(const form::FileDialogDesign& design)
    : purpose_(design.purpose),
      title_(wideFromLatin1(design.title)),
      fileName_(wideFromLatin1(design.fileName)) {}

std::optional<std::string> FileDialog::run(HWND owner) {
    std::vector<wchar_t> fileName(kFileNameCapacity, L'\0');
    const std::wstring initialFolder = currentFolder();
    const std::wstring filters = filter();
    const std::wstring defaultExtension = wideFromLatin1(form::kDefaultExtension);
    fileName_.copy(fileName.data(), std::min(fileName_.size(), kFileNameCapacity - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName.data();
    dialog.nMaxFile = static_cast<DWORD>(fileName.size());
    dialog.lpstrInitialDir = initialFolder.c_str();
    dialog.lpstrTitle = title_.c_str();
    dialog.lpstrDefExt = defaultExtension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;

    const BOOL chosen = purpose_ == form::FileDialogDesign::Purpose::Save ? GetSaveFileNameW(&dialog)
                                                                          : GetOpenFileNameW(&dialog);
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
