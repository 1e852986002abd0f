#include "device/Reporting.h"

#include <cstdio>

namespace device {

const char* reportedName(LibraryCall call) {
    switch (call) {
        case LibraryCall::EnumGetNbDevices:
            return "QVDFU_EnumGetNbDevices";
        case LibraryCall::GetDeviceDescriptor:
            return "QVDFU_GetDeviceDescriptor";
        case LibraryCall::Open:
            return "QVDFU_Open";
        case LibraryCall::Close:
            return "QVDFU_Close";
        case LibraryCall::Upload:
            return "QVDFU_Upload";
        case LibraryCall::Dnload:
            return "QVDFU_Dnload";
        case LibraryCall::Getstatus:
            return "QVDFU_GetStatus";
        case LibraryCall::Clrstatus:
            return "QVDFU_Clrstatus";
        case LibraryCall::Abort:
            return "QVDFU_Abort";
    }
    return "QVDFU";
}

std::string errorCodeLine(std::uint32_t code) {
    char line[sizeof "Error #12345678h"];
    std::snprintf(line, sizeof line, "Error #%08Xh", static_cast<unsigned>(code));
    return line;
}

void showMessages(WindowPort& window, const std::string& line1, const std::string& line2) {
    window.setMessage1(line1);
    window.setMessage2(line2);
}

void showFailedCall(WindowPort& window, LibraryCall call, std::uint32_t code) {
    showMessages(window, std::string(reportedName(call)) + " command failed.", errorCodeLine(code));
}

void finishPhase(WindowPort& window, platform::Clock& clock) {
    window.setMessage2("OK !");
    window.Update();
    clock.Sleep(100);
}

}  // namespace device
