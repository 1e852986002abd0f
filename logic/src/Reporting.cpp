// SPDX-License-Identifier: MIT
#include "logic/Reporting.h"

#include <cstdio>

namespace logic {
namespace {

// Gives two lines for each status check. Only DownloadIdle says "not OK" on its first line. A
// value outside the four cases falls through to empty lines.
Lines checkLines(device::StatusCheck check) {
    switch (check) {
        case device::StatusCheck::Idle:
            return {"Error: State or Status are not correct.", "(must be IDLE/OK)"};
        case device::StatusCheck::IdleOrDownloadIdle:
            return {"Error: State or Status are not correct.", "(must be IDLE or DOWNLOAD_IDLE/OK)"};
        case device::StatusCheck::DownloadBusy:
            return {"Error: State or Status are not correct.", "(must be DOWNLOAD_BUSY/OK)"};
        case device::StatusCheck::DownloadIdle:
            return {"Error: State or Status are not OK.", "(must be DOWNLOAD_IDLE/OK)"};
    }
    return {};
}

}  // namespace

const char* reportedName(dfu::Call call) {
    // Getstatus is reported under its own fixed name; every other call takes the name from
    // dfu::nameOf.
    return call == dfu::Call::Getstatus ? "QVDFU_GetStatus" : dfu::nameOf(call);
}

std::string errorCodeLine(std::uint32_t code) {
    // The buffer is sized from the widest text, including the NUL. A 32-bit code never needs more
    // than 8 hex digits, so %08X fits; for example, 0x1F gives "Error #0000001Fh".
    char line[sizeof "Error #12345678h"];
    std::snprintf(line, sizeof line, "Error #%08Xh", static_cast<unsigned>(code));
    return line;
}

Lines failedCallLines(const dfu::Result& failure) {
    return {std::string(reportedName(failure.call)) + " command failed.", errorCodeLine(failure.code)};
}

// Call failures give the command name and code, and check failures give their two lines. Anything
// else is read as UnreasonableWait, and std::get throws std::bad_variant_access if the variant
// holds another alternative.
Lines linesOf(const device::Failure& failure) {
    if (const auto* call = std::get_if<device::CallFailed>(&failure)) {
        return failedCallLines(call->result);
    }
    if (const auto* check = std::get_if<device::CheckFailed>(&failure)) {
        return checkLines(check->check);
    }
    const auto& wait = std::get<device::UnreasonableWait>(failure);
    // For example, an askedMs of 5000 gives "(bwPollTimeout = 5000 ms)".
    return {"Error: The device asked for an unreasonable wait.",
            "(bwPollTimeout = " + std::to_string(wait.askedMs) + " ms)"};
}

// Always sets both lines, so an empty line2 clears what the second line showed before.
void showMessages(WindowPort& window, const std::string& line1, const std::string& line2) {
    window.setMessage1(line1);
    window.setMessage2(line2);
}

void showMessages(WindowPort& window, const Lines& lines) {
    showMessages(window, lines.line1, lines.line2);
}

void finishPhase(WindowPort& window, platform::Clock& clock) {
    window.setMessage2("OK !");
    // Repaints so "OK !" is visible during the 100 ms pause, which goes through the clock so that
    // a virtual clock does not really wait.
    window.Update();
    clock.Sleep(100);
}

}  // namespace logic
