// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "form/FormDesign.h"
#include "platform/WindowMessages.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

namespace win32 {

// One of the window's two file dialogs as designed: the system's common Save or Open dialog for S-record
// files, opened in the current folder, proposing the last file chosen in it (at first its default name).
// It asks nothing more: no prompt before a file is replaced, no test that the file or its folder exists,
// no read-only box; the user may resize it.
class FileDialog {
  public:
    explicit FileDialog(const form::FileDialogDesign& design);

    // Shows the dialog, modal to `owner`, and returns the chosen file's name in UTF-8, or nothing when
    // the user cancelled. While it is open the thread handles the messages of its other windows. Throws
    // std::runtime_error when the system cannot show the dialog.
    std::optional<std::string> run(HWND owner);

  private:
    form::FileDialogDesign::Purpose purpose_;
    std::wstring title_;
    std::wstring fileName_;
};

}  // namespace win32
