// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "device/Failure.h"
#include "dfu/Calls.h"
#include "logic/WindowPort.h"
#include "platform/Clock.h"

namespace logic {

// The two message lines, as one value.
struct Lines {
    std::string line1;
    std::string line2;
};

// The name under which the window reports a failed call: the function's own name, except
// "QVDFU_GetStatus" for QVDFU_Getstatus, as the window has always spelt it.
const char* reportedName(dfu::Call call);

// The second line of a failed call: "Error #", the code as eight upper-case hex digits, "h".
std::string errorCodeLine(std::uint32_t code);

// The lines of a failed call: "<name> command failed." over the error-code line.
Lines failedCallLines(const dfu::Result& failure);

// The lines that a failure on the open device shows as it happens.
Lines linesOf(const device::Failure& failure);

// Sets both message lines.
void showMessages(WindowPort& window, const std::string& line1, const std::string& line2 = {});
void showMessages(WindowPort& window, const Lines& lines);

// The end of a phase that went well: "OK !" in the second line, a repaint, and a pause of 100 ms so
// that the person sees it.
void finishPhase(WindowPort& window, platform::Clock& clock);

}  // namespace logic
