// SPDX-License-Identifier: MIT
#include "win32/MessageLoop.h"

namespace win32 {

int runMessageLoop(HWND mainWindow) {
    MSG message{};
    // GetMessageW returns 0 for WM_QUIT, and -1 only for an invalid argument, which this loop never gives.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(mainWindow, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace win32
