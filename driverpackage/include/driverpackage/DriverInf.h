// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The INF file of the driver package that binds DFU loaders to WinUSB, the driver that Windows ships:
// written for the loaders of one computer, naming each of their hardware IDs.
namespace driverpackage {

// The names of the package's files, in its folder.
inline constexpr char kInfFileName[] = "vondrel-dfu-winusb.inf";
inline constexpr char kCatalogFileName[] = "vondrel-dfu-winusb.cat";
inline constexpr char kCertificateFileName[] = "vondrel-dfu-winusb.cer";

// A hardware ID of a USB device or of one interface of it, "USB\VID_7A0D&PID_DF11" or
// "USB\VID_7A0D&PID_DF11&MI_00", in the system's upper case.
struct HardwareId {
    std::string text;
    auto operator<=>(const HardwareId&) const = default;
};

// "VID" or "VID:PID" in hexadecimal (1 to 4 digits each; "7a0d", "7A0D:DF11"), the product ID DF11h
// when it is left out. Nothing for any other text.
std::optional<HardwareId> hardwareIdOf(std::string_view vendorAndProduct);

// Of the hardware IDs that Windows gives a device node (most specific first), the one a driver package
// names to match that node: the shortest that names the loader's product ID ("USB\VID_hhhh&PID_DF11",
// or with "&MI_nn" for one interface of a composite device), without a revision. Nothing when none
// names the loader.
std::optional<HardwareId> loaderHardwareId(const std::vector<std::string>& nodeHardwareIds);

// The INF file's text (ASCII, CR LF line ends) for these hardware IDs, each named once per platform,
// dated `date` (the package's driver version date).
std::string driverInf(const std::vector<HardwareId>& ids, std::chrono::year_month_day date);

}  // namespace driverpackage
