// SPDX-License-Identifier: MIT
// Shows the main window as the program does, on the simulated loader that QV8DFU_SIMULATOR names, lets it
// handle what its start brings, and saves a picture of it, frame included, as painted, to the PNG file
// named on the command line: a record of what a person sees.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>

#include "PngFile.h"
#include "win32/TFrmMainWin32.h"

namespace {

// Hands the thread's messages to their windows until none is left.
void handlePendingMessages(HWND window) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

win32test::Picture pictureOf(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    win32test::Picture picture{frame.right - frame.left, frame.bottom - frame.top, {}};
    HDC painted = GetWindowDC(window);
    HDC copy = CreateCompatibleDC(painted);
    HBITMAP bitmap = CreateCompatibleBitmap(painted, picture.width, picture.height);
    const HGDIOBJ previous = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, picture.width, picture.height, painted, 0, 0, SRCCOPY);
    SelectObject(copy, previous);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = picture.width;
    format.bmiHeader.biHeight = -picture.height;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(picture.width * picture.height) * 4);
    GetDIBits(copy, bitmap, 0, static_cast<UINT>(picture.height), bgrx.data(), &format, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(window, painted);
    for (std::size_t pixel = 0; pixel < bgrx.size(); pixel += 4) {
        picture.rgb.insert(picture.rgb.end(), {bgrx[pixel + 2], bgrx[pixel + 1], bgrx[pixel]});
    }
    return picture;
}

std::size_t colourCount(const win32test::Picture& picture) {
    std::set<std::uint32_t> colours;
    for (std::size_t at = 0; at + 2 < picture.rgb.size(); at += 3) {
        colours.insert(static_cast<std::uint32_t>(picture.rgb[at] << 16 | picture.rgb[at + 1] << 8 |
                                                  picture.rgb[at + 2]));
    }
    return colours.size();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE.png\n", argv[0]);
        return 2;
    }
    try {
        win32::TFrmMainWin32 FrmMain;
        ShowWindow(FrmMain.handle(), SW_SHOWNORMAL);
        SetForegroundWindow(FrmMain.handle());
        handlePendingMessages(FrmMain.handle());
        RedrawWindow(FrmMain.handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const win32test::Picture picture = pictureOf(FrmMain.handle());
        // A window that was never painted is one colour.
        if (colourCount(picture) < 4) {
            std::fprintf(stderr, "The window was not painted.\n");
            return 1;
        }
        const std::filesystem::path file(argv[1]);
        std::filesystem::create_directories(file.parent_path());
        win32test::writePng(file, picture);
        std::printf("Saved %s (%dx%d).\n", argv[1], picture.width, picture.height);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
