// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Output.h"
#include "cli/ExitCode.h"

namespace cli {

// What doctor finds on this system, gathered first and judged afterwards, so that the judgement can be
// tested with any system.
struct SystemFacts {
    struct UsbStack {
        bool started = false;
        std::string detail;  // the libusb version, or why it did not start
        bool hotplug = false;
    };
    struct Loader {
        std::string board;             // port path
        std::string node;              // "/dev/bus/usb/001/004"; empty for a board without a device node
        bool mayOpen = false;          // this user may read and write the node
        bool userAtSeat = false;       // this user has a local session (the rule's uaccess applies to it)
        std::uint32_t openResult = 0;  // what opening it through the device library gave
    };
    UsbStack usb;
    std::vector<std::string> rulesWhereUdevReads;  // the project's udev rule, where udev reads it
    std::vector<std::string> rulesElsewhere;       // the rule installed where udev does not read it
    std::vector<Loader> loaders;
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

// Prints every finding; Done when all are fine, BoardUnavailable otherwise.
ExitCode runDoctor(Output& output, SystemProbe& probe);

// The file name of the project's udev rule.
inline constexpr const char* kUdevRuleName = "70-vondrel-dfu.rules";

}  // namespace cli
