#pragma once

#include <cstdint>
#include <string>

#include "device/WindowPort.h"
#include "platform/Clock.h"

namespace device {

// The library functions whose failures the program reports, each shown under its own name.
enum class LibraryCall {
    EnumGetNbDevices,
    GetDeviceDescriptor,
    Open,
    Close,
    Upload,
    Dnload,
    Getstatus,
    Clrstatus,
    Abort
};

// The name under which a failed call is reported: "QVDFU_Open", ... ("QVDFU_GetStatus" for Getstatus).
const char* reportedName(LibraryCall call);

// The second line of a failed call: "Error #", the code as eight upper-case hex digits, "h".
std::string errorCodeLine(std::uint32_t code);

// Sets both message lines.
void showMessages(WindowPort& window, const std::string& line1, const std::string& line2 = {});

// A failed library call: "<name> command failed." over the error-code line.
void showFailedCall(WindowPort& window, LibraryCall call, std::uint32_t code);

// The end of a phase that went well: "OK !" in the second line, a repaint, and a pause of 100 ms so
// that the person sees it.
void finishPhase(WindowPort& window, platform::Clock& clock);

}  // namespace device
