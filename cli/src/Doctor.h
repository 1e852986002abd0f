// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BoardList.h"
#include "Output.h"
#include "cli/ExitCode.h"

namespace cli {

// What doctor finds on this system, gathered first and judged afterwards, so that the judgement can be
// tested with any system, on any system.
struct SystemFacts {
    // Where the device library reaches USB: libusb, which needs a udev rule for access (Linux), or
    // WinUSB, which needs its driver bound to the board (Windows).
    enum class UsbAccess { Libusb, WinUsb };
    struct UsbStack {
        bool started = false;
        std::string detail;  // what started (a version, a device count), or why it did not
        bool hotplug = false;
    };
    struct Loader {
        std::string board;             // port path
        std::string node;              // "/dev/bus/usb/001/004"; empty for a board without a device node
        bool mayOpen = false;          // this user may read and write the node
        bool userAtSeat = false;       // this user has a local session (the rule's uaccess applies to it)
        std::uint32_t openResult = 0;  // what opening it through the device library gave
    };
    // A device with the loader's USB IDs that Windows has bound to another driver than WinUSB, or to
    // none: the USB transport cannot see it.
    struct UnboundBoard {
        std::string device;      // the system's name of the device ("USB\VID_7A0D&PID_DF11\0042")
        std::string driver;      // the driver's service name; empty when none is installed
        std::string hardwareId;  // the ID that a driver package names to bind it ("USB\VID_7A0D&PID_DF11")
    };
    UsbAccess access = UsbAccess::Libusb;
    UsbStack usb;
    std::vector<std::string> rulesWhereUdevReads;  // the project's udev rule, where udev reads it
    std::vector<std::string> rulesElsewhere;       // the rule installed where udev does not read it
    std::vector<UnboundBoard> boardsWithoutWinUsb;
    std::vector<Loader> loaders;
    // The simulated loader's setting ("default" or a device file) when it stands in for USB: then no USB
    // stack, driver or udev rule matters. Empty for USB.
    std::string simulator;
};

// One line of doctor's report.
struct Finding {
    std::string check;
    bool ok = false;
    std::string detail;
    std::string fix;
};

std::vector<Finding> diagnose(const SystemFacts& facts);

// Gathers the facts of the running system.
class SystemProbe {
  public:
    virtual ~SystemProbe() = default;
    virtual SystemFacts gather() = 0;
};
SystemProbe& systemProbe();

// Each of these boards opened once through the device library; the part of the loader facts that
// every system gathers alike.
std::vector<SystemFacts::Loader> openEachBoard(const std::vector<Board>& boards);

// Prints every finding about the system, or about the simulated loader when simulator (its setting) is
// not empty; Done when all are fine, BoardUnavailable otherwise.
ExitCode runDoctor(Output& output, SystemProbe& probe, const std::string& simulator = "");

// The file name of the project's udev rule.
inline constexpr const char* kUdevRuleName = "70-vondrel-dfu.rules";

}  // namespace cli
