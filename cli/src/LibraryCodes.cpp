// SPDX-License-Identifier: MIT
#include "LibraryCodes.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "uQV8DFU.h"

namespace cli {
namespace {

constexpr std::array kCodes{
    LibraryCode{QVDFU_SUCCESS, "QVDFU_SUCCESS", "The call succeeded.", ""},
    LibraryCode{QVDFU_ERROR_NO_SUCH_DEVICE, "QVDFU_ERROR_NO_SUCH_DEVICE",
                "No device has this index: the device list is out of date.",
                "Run the command again; if it persists, unplug and replug the board."},
    LibraryCode{QVDFU_ERROR_INVALID_ARGUMENT, "QVDFU_ERROR_INVALID_ARGUMENT",
                "A null pointer, a length of 0 or over 8, or a buffer too small.",
                "A fault of this program: please report it."},
    LibraryCode{QVDFU_ERROR_NOT_OPEN, "QVDFU_ERROR_NOT_OPEN", "The handle names no open device.",
                "A fault of this program: please report it."},
    LibraryCode{QVDFU_ERROR_DEVICE_GONE, "QVDFU_ERROR_DEVICE_GONE",
                "The device was unplugged or reset while in use.", "Plug it in again and start over."},
    LibraryCode{QVDFU_ERROR_STALL, "QVDFU_ERROR_STALL",
                "The device refused the request (USB stall): its DFU state does not allow it.",
                "Run the command again (it clears the device's status first); if it persists, reset the "
                "board."},
    LibraryCode{QVDFU_ERROR_TIMEOUT, "QVDFU_ERROR_TIMEOUT", "The device did not answer in time (5 seconds).",
                "Check the cable and the board's power."},
    LibraryCode{QVDFU_ERROR_IO, "QVDFU_ERROR_IO",
                "The transfer failed on the bus, or the device sent a malformed descriptor.",
                "Check the cable, try another port."},
    LibraryCode{QVDFU_ERROR_ACCESS_DENIED, "QVDFU_ERROR_ACCESS_DENIED", "This user may not open the device.",
                "Install the udev rule 70-vondrel-dfu.rules in /etc/udev/rules.d, run 'udevadm control "
                "--reload' and replug the board; 'vondrel-cli doctor' says more."},
    LibraryCode{QVDFU_ERROR_BUSY, "QVDFU_ERROR_BUSY", "Another program holds the device's DFU interface.",
                "Close the other program (or the other vondrel) and try again."},
    LibraryCode{QVDFU_ERROR_NO_DFU_INTERFACE, "QVDFU_ERROR_NO_DFU_INTERFACE",
                "The device has no DFU interface: it is not running its DFU loader.",
                "Start the board in its loader and try again."},
    LibraryCode{QVDFU_ERROR_SHORT_TRANSFER, "QVDFU_ERROR_SHORT_TRANSFER",
                "The device sent (or took) fewer bytes than asked for.",
                "Check the cable and try again; if it persists, reset the board."},
    LibraryCode{QVDFU_ERROR_NO_MEMORY, "QVDFU_ERROR_NO_MEMORY", "The library could not allocate memory.",
                "Free some memory and try again."},
    LibraryCode{QVDFU_ERROR_NOT_AVAILABLE, "QVDFU_ERROR_NOT_AVAILABLE",
                "The USB stack (or the simulated loader) could not be started.",
                "See the message above; 'vondrel-cli doctor' checks the USB stack."},
    LibraryCode{QVDFU_ERROR_TOO_MANY_OPEN, "QVDFU_ERROR_TOO_MANY_OPEN", "Too many handles are open at once.",
                "Work on fewer boards at once."},
    LibraryCode{QVDFU_ERROR_OTHER, "QVDFU_ERROR_OTHER", "Another failure of the USB stack.",
                "Replug the board and try again."},
};

}  // namespace

LibraryCode describeCode(std::uint32_t code) {
    auto found = std::ranges::find(kCodes, code, &LibraryCode::code);
    if (found != kCodes.end()) {
        return *found;
    }
    return {code, "unknown code", "The device library gave a code that this program does not know.",
            "Check that vondrel-cli and libqv8dfu come from the same version."};
}

std::string hexCode(std::uint32_t code) {
    char text[sizeof "FFFFFFFFh"];
    std::snprintf(text, sizeof text, "%08Xh", static_cast<unsigned>(code));
    return text;
}

ExitCode exitCodeOf(std::uint32_t code) {
    switch (code) {
        case QVDFU_ERROR_ACCESS_DENIED:
        case QVDFU_ERROR_BUSY:
        case QVDFU_ERROR_NO_SUCH_DEVICE:
        case QVDFU_ERROR_NOT_AVAILABLE:
        case QVDFU_ERROR_TOO_MANY_OPEN:
            return ExitCode::BoardUnavailable;
        default:
            return ExitCode::OperationFailed;
    }
}

}  // namespace cli
