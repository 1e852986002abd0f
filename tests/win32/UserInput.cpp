// SPDX-License-Identifier: MIT
#include "UserInput.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace win32test {
namespace {

// SendInput returns how many events it inserted, so any count short of the whole batch is treated
// as a refusal and reported with the system's error code.
void send(std::vector<INPUT> inputs) {
    const auto count = static_cast<UINT>(inputs.size());
    if (SendInput(count, inputs.data(), sizeof(INPUT)) != count) {
        throw std::runtime_error("The system refused the input (SendInput error " +
                                 std::to_string(GetLastError()) + ").");
    }
}

// The structure is zero-initialised, so mouseData, time and extra info stay zero; dx and dy only
// matter when the flags include a move.
INPUT mouse(DWORD flags, LONG x = 0, LONG y = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x;
    input.mi.dy = y;
    input.mi.dwFlags = flags;
    return input;
}

// A screen coordinate on the 0 to 65535 scale of absolute mouse moves over the whole virtual screen.
LONG normalised(LONG coordinate, int originMetric, int sizeMetric) {
    const int origin = GetSystemMetrics(originMetric);
    const int size = GetSystemMetrics(sizeMetric);
    // MulDiv scales the offset from the virtual screen's origin to the 0 to 65536 range, and half
    // a pixel's step is added to aim at the pixel's centre. Example: origin 0, width 1920, x 960
    // gives 32768 + 65536/1920/2 = 32768 + 17 = 32785.
    return MulDiv(coordinate - origin, 65536, size) + 65536 / size / 2;
}

// These navigation keys share their scan codes with the numeric keypad keys, so only they get the
// extended flag that marks the non-keypad ones.
bool isExtendedKey(WORD virtualKey) {
    switch (virtualKey) {
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
            return true;
        default:
            return false;
    }
}

INPUT key(WORD virtualKey, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags | (isExtendedKey(virtualKey) ? KEYEVENTF_EXTENDEDKEY : 0u);
    return input;
}

}  // namespace

void moveMouseTo(POINT point) {
    // An absolute move may land a pixel off: the cursor is read back, and the aim corrected by the miss.
    POINT aim = point;
    // At most four moves are tried before giving up. Example: the target is 100 and the cursor
    // lands on 99, so the next aim is 101.
    for (int attempt = 0; attempt < 4; ++attempt) {
        send({mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
                    normalised(aim.x, SM_XVIRTUALSCREEN, SM_CXVIRTUALSCREEN),
                    normalised(aim.y, SM_YVIRTUALSCREEN, SM_CYVIRTUALSCREEN))});
        POINT landed{};
        GetCursorPos(&landed);
        if (landed.x == point.x && landed.y == point.y) {
            return;
        }
        // The miss is measured against the target, not the last aim, and it adds up over attempts.
        aim.x += point.x - landed.x;
        aim.y += point.y - landed.y;
    }
    throw std::runtime_error("The mouse does not reach " + std::to_string(point.x) + "," +
                             std::to_string(point.y) + ".");
}

void clickAt(POINT point) {
    moveMouseTo(point);
    // Press and release go in one SendInput batch, so no other input is inserted between them.
    send({mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)});
}

void clickOn(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // The centre of the window's rectangle in screen coordinates, halved with integer division.
    clickAt({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

void drag(POINT from, POINT to) {
    moveMouseTo(from);
    send({mouse(MOUSEEVENTF_LEFTDOWN)});
    // A stop halfway between the two points means the window sees more than one move while the
    // button is down.
    moveMouseTo({(from.x + to.x) / 2, (from.y + to.y) / 2});
    moveMouseTo(to);
    send({mouse(MOUSEEVENTF_LEFTUP)});
}

void pressKey(WORD virtualKey, Shift shift) {
    std::vector<INPUT> inputs;
    if (shift == Shift::Held) {
        // Shift goes down before the key and comes up after it, all in one batch.
        inputs.push_back(key(VK_SHIFT, 0));
    }
    inputs.push_back(key(virtualKey, 0));
    inputs.push_back(key(virtualKey, KEYEVENTF_KEYUP));
    if (shift == Shift::Held) {
        inputs.push_back(key(VK_SHIFT, KEYEVENTF_KEYUP));
    }
    send(inputs);
}

}  // namespace win32test
