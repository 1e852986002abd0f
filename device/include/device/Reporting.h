// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "device/WindowPort.h"
#include "dfu/Calls.h"
#include "platform/Clock.h"

namespace device {

// The name under which the window reports a failed call: the function's own name, except
// "QVDFU_GetStatus" for QVDFU_Getstatus, as the window has always spelt it.
const char* reportedName(dfu::Call call);

// The second line of a failed call: "Error #", the code as eight upper-case hex digits, "h".
std::string errorCodeLine(std::uint32_t code);

// Sets both message lines.
void showMessages(WindowPort& window, const std::string& line1, const std::string& line2 = {});

// A failed library call: "<name> command failed." over the error-code line.
void showFailedCall(WindowPort& window, const dfu::Result& failure);

// The end of a phase that went well: "OK !" in the second line, a repaint, and a pause of 100 ms so
// that the person sees it.
void finishPhase(WindowPort& window, platform::Clock& clock);

}  // namespace device
