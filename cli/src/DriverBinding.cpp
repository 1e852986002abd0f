// SPDX-License-Identifier: MIT
#include "DriverBinding.h"

#include <algorithm>
#include <cctype>

#include "driverpackage/DriverInf.h"

namespace cli {
namespace {

// Windows compares these IDs and names without regard to case.
std::string upperCase(std::string text) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

std::vector<SystemFacts::UnboundBoard> loadersWithoutWinUsb(const std::vector<UsbDeviceNode>& nodes) {
    std::vector<SystemFacts::UnboundBoard> unbound;
    for (const UsbDeviceNode& node : nodes) {
        const std::string service = upperCase(node.service);
        const std::optional<driverpackage::HardwareId> id = driverpackage::loaderHardwareId(node.hardwareIds);
        // Nodes already on WinUSB, composite parents driven by USBCCGP and nodes whose IDs name no
        // loader are skipped; the comparison is on the upper-cased name.
        if (service == "WINUSB" || service == "USBCCGP" || !id) {
            continue;
        }
        // The service is kept as Windows spelled it, for doctor's report; the hardware ID is the
        // one that matched the loader.
        unbound.push_back({node.instanceId, node.service, id->text});
    }
    return unbound;
}

}  // namespace cli
