// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "Doctor.h"

namespace cli {

// What Windows tells of one present USB device node.
struct UsbDeviceNode {
    std::string instanceId;                // "USB\\VID_7A0D&PID_DF11\\0042"
    std::vector<std::string> hardwareIds;  // "USB\\VID_7A0D&PID_DF11&REV_0100", "USB\\VID_7A0D&PID_DF11"
    std::string service;                   // the bound driver's service name; empty for none
};

// The nodes with the loader's USB product ID that WinUSB does not drive, so that the device library
// cannot reach them. The node of a composite device as a whole (driven by the generic parent driver) is
// left out: each of its interfaces is a node of its own and is judged as one.
std::vector<SystemFacts::UnboundBoard> loadersWithoutWinUsb(const std::vector<UsbDeviceNode>& nodes);

// Every USB device node that Windows has now, whatever its class and driver (SetupAPI; Windows only).
std::vector<UsbDeviceNode> presentUsbDevices();

}  // namespace cli
