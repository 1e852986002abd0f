// SPDX-License-Identifier: MIT
// What each result code of uQV8DFU.h means and what the user can do about it: the one list of these
// texts, which QVDFU_GetErrorName, QVDFU_GetErrorMeaning and QVDFU_GetErrorRemedy read. The texts speak
// to the person at the board, since programs show them as they are. No transport is needed: a program
// can describe QVDFU_ERROR_NOT_AVAILABLE, too.
#include <algorithm>
#include <array>
#include <cstdint>

#include "uQV8DFU.h"

namespace {

struct ErrorDescription {
    std::uint32_t code;
    const char* name;
    const char* meaning;
    const char* remedy;
};

// The code and its name, which the preprocessor takes from the same word.
#define QVDFU_CODE(code) code, #code

constexpr std::array kDescriptions{
    ErrorDescription{QVDFU_CODE(QVDFU_SUCCESS), "The call succeeded.", ""},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_NO_SUCH_DEVICE),
                     "No device has this index: the device list is out of date.",
                     "List the devices again; if it persists, unplug the board and plug it in again."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_INVALID_ARGUMENT),
                     "A null pointer, a length of 0 or over 8, or a buffer too small.",
                     "A fault of the program that called the library: please report it."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_NOT_OPEN),
                     "The handle names no open device (0, never opened, or already closed).",
                     "A fault of the program that called the library: please report it."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_DEVICE_GONE), "The device was unplugged or reset while in use.",
                     "Plug it in again and start over."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_STALL),
                     "The device refused the request (USB stall): its DFU state does not allow it, or it has "
                     "no string with that index.",
                     "Bring the device back to dfuIDLE (clear its status, or abort) and try again, as a new "
                     "run of the operation does; if it persists, reset the board."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_TIMEOUT), "The device did not answer in time (5 seconds).",
                     "Check the cable and the board's power."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_IO),
                     "The transfer failed on the bus, or the device sent a malformed descriptor.",
                     "Check the cable, or try another port."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_ACCESS_DENIED), "This user may not open the device.",
                     "Install the udev rule 70-vondrel-dfu.rules that comes with Vondrel (the vondrel "
                     "package does), run 'sudo udevadm control --reload' and replug the board; 'vondrel-cli "
                     "doctor' says more."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_BUSY), "Another program holds the device's DFU interface.",
                     "Close the other program (or the other Vondrel) and try again."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_NO_DFU_INTERFACE),
                     "The device has no DFU interface (class FEh, subclass 01h): it is not running its DFU "
                     "loader.",
                     "Start the board in its loader and try again."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_SHORT_TRANSFER),
                     "The device sent (or took) fewer bytes than asked for.",
                     "Check the cable and try again; if it persists, reset the board."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_NO_MEMORY), "The library could not allocate memory.",
                     "Free some memory and try again."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_NOT_AVAILABLE),
                     "The USB stack (or the simulated loader named by QV8DFU_SIMULATOR) could not be "
                     "started.",
                     "See the library's message on standard error; 'vondrel-cli doctor' checks the USB "
                     "stack."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_TOO_MANY_OPEN),
                     "Too many handles are open at once (QVDFU_MAX_OPEN_HANDLES).",
                     "Close the handles that are no longer needed, or work on fewer boards at once."},
    ErrorDescription{QVDFU_CODE(QVDFU_ERROR_OTHER), "Another failure of the USB stack.",
                     "Replug the board and try again."},
};

#undef QVDFU_CODE

// A code that this library never returns: from another version of it, or not from it at all.
constexpr ErrorDescription kUnknown{0, "unknown code", "The code is not one of this library's result codes.",
                                    "Check that the program and libqv8dfu come from the same version."};

const ErrorDescription& describe(std::uint32_t code) {
    // std::find_if rather than std::ranges::find: the browser build's C++ library has no ranges yet.
    auto found =
        std::find_if(kDescriptions.begin(), kDescriptions.end(),
                     [code](const ErrorDescription& description) { return description.code == code; });
    return found != kDescriptions.end() ? *found : kUnknown;
}

}  // namespace

extern "C" {

const char* QVDFU_GetErrorName(uint32_t code) {
    return describe(code).name;
}

const char* QVDFU_GetErrorMeaning(uint32_t code) {
    return describe(code).meaning;
}

const char* QVDFU_GetErrorRemedy(uint32_t code) {
    return describe(code).remedy;
}

}  // extern "C"
