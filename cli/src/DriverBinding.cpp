// SPDX-License-Identifier: MIT
#include "DriverBinding.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "device/LoaderFacts.h"

namespace cli {
namespace {

// Windows compares these IDs and names without regard to case.
std::string upperCase(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// "USB\VID_hhhh&PID_DF11" at the start of a hardware ID: the loader's product ID, any vendor.
bool namesTheLoader(const std::string& hardwareId) {
    const std::string id = upperCase(hardwareId);
    constexpr std::string_view kVendor = "USB\\VID_";
    char product[sizeof "&PID_hhhh"];
    std::snprintf(product, sizeof product, "&PID_%04X", static_cast<unsigned>(device::kDfuProductId));
    const std::size_t productAt = kVendor.size() + 4;
    return id.starts_with(kVendor) && id.size() >= productAt &&
           id.compare(productAt, std::string_view(product).size(), product) == 0;
}

}  // namespace

std::vector<SystemFacts::UnboundBoard> loadersWithoutWinUsb(const std::vector<UsbDeviceNode>& nodes) {
    std::vector<SystemFacts::UnboundBoard> unbound;
    for (const UsbDeviceNode& node : nodes) {
        const std::string service = upperCase(node.service);
        if (service == "WINUSB" || service == "USBCCGP" ||
            !std::ranges::any_of(node.hardwareIds, namesTheLoader)) {
            continue;
        }
        unbound.push_back({node.instanceId, node.service});
    }
    return unbound;
}

}  // namespace cli
