// SPDX-License-Identifier: MIT
#include "device/Reporting.h"

#include <cstdio>

namespace device {

const char* reportedName(dfu::Call call) {
    // Every other call keeps the name from nameOf.
    return call == dfu::Call::Getstatus ? "QVDFU_GetStatus" : dfu::nameOf(call);
}

std::string errorCodeLine(std::uint32_t code) {
    // The buffer is sized for eight digits plus the terminator. %08X pads with zeros, so for
    // example code 0x1F gives "Error #0000001Fh".
    char line[sizeof "Error #12345678h"];
    std::snprintf(line, sizeof line, "Error #%08Xh", static_cast<unsigned>(code));
    return line;
}

void showMessages(WindowPort& window, const std::string& line1, const std::string& line2) {
    window.setMessage1(line1);
    window.setMessage2(line2);
}

void showFailedCall(WindowPort& window, const dfu::Result& failure) {
    // The call's name is mapped through reportedName before " command failed." is appended.
    showMessages(window, std::string(reportedName(failure.call)) + " command failed.",
                 errorCodeLine(failure.code));
}

void finishPhase(WindowPort& window, platform::Clock& clock) {
    window.setMessage2("OK !");
    // The window is repainted before the sleep, so "OK !" is visible during the 100 ms pause.
    window.Update();
    clock.Sleep(100);
}

}  // namespace device
