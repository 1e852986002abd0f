// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qv8dfu/winusb/UsbLocation.h"

namespace qv8dfu::winusb {
namespace {

std::string narrow(const std::wstring& text) {
    return {text.begin(), text.end()};  // the location paths here are ASCII
}

// A device's location paths give its root hub and its ports, or nothing when they name no USB port.
TEST(UsbLocation, LocationPathsGiveRootHubAndPorts) {
    struct Case {
        std::vector<std::wstring> paths;
        std::optional<UsbLocation> expected;
    };
    const std::wstring root = L"PCIROOT(0)#PCI(1400)#USBROOT(0)";
    const std::vector<Case> cases = {
        {{root + L"#USB(4)#USB(2)"}, UsbLocation{root, {4, 2}}},
        {{root + L"#USB(7)"}, UsbLocation{root, {7}}},
        {{L"PCIROOT(0)#PCI(0D00)#USBROOT(1)#USB(12)#USB(3)#USB(1)"},
         UsbLocation{L"PCIROOT(0)#PCI(0D00)#USBROOT(1)", {12, 3, 1}}},
        // The DFU function of a composite device sits on its device's port.
        {{root + L"#USB(4)#USBMI(1)"}, UsbLocation{root, {4}}},
        // The first path that names a USB port counts.
        {{L"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS04)", root + L"#USB(4)"},
         UsbLocation{root, {4}}},
        // No USB port: a root hub itself, other buses, nothing at all.
        {{root}, std::nullopt},
        {{L"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)"}, std::nullopt},
        {{L"PCIROOT(0)#PCI(1400)"}, std::nullopt},
        {{L""}, std::nullopt},
        {{}, std::nullopt},
        // Malformed parts.
        {{root + L"#USB(0)"}, std::nullopt},
        {{root + L"#USB(256)"}, std::nullopt},
        {{root + L"#USB()"}, std::nullopt},
        {{root + L"#USB(x4)"}, std::nullopt},
        {{root + L"#USB(4"}, std::nullopt},
        {{root + L"#USBMI(0)#USB(4)"}, std::nullopt},
        {{root + L"#USB(4)#USBMI(0)#USBMI(1)"}, std::nullopt},
        {{root + L"#USB(4)#PCI(1)"}, std::nullopt},
        {{root + L"#USBROOT(1)#USB(4)"}, std::nullopt},
        {{L"USB(4)#USB(2)"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string shown = c.paths.empty() ? "(none)" : narrow(c.paths.back());
        EXPECT_EQ(usbLocationOf(c.paths), c.expected) << shown;
    }
}

TEST(UsbLocation, OnlyARootHubsOwnPathNamesARootHub) {
    EXPECT_EQ(rootHubOf(L"PCIROOT(0)#PCI(1400)#USBROOT(0)"), L"PCIROOT(0)#PCI(1400)#USBROOT(0)");
    EXPECT_EQ(rootHubOf(L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)"), std::nullopt);
    EXPECT_EQ(rootHubOf(L"PCIROOT(0)#PCI(1400)"), std::nullopt);
}

TEST(UsbLocation, PortPathTextNamesBusThenPorts) {
    EXPECT_EQ(portPathText(1, {4, 2}), "1-4.2");
    EXPECT_EQ(portPathText(3, {7}), "3-7");
    EXPECT_EQ(portPathText(12, {1, 2, 3, 255}), "12-1.2.3.255");
}

}  // namespace
}  // namespace qv8dfu::winusb
