// SPDX-License-Identifier: MIT
#include "driverpackage/DriverInf.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "device/LoaderFacts.h"
#include "platform/DeviceNotifications.h"

namespace driverpackage {
namespace {

std::string upperCase(std::string text) {
    // The unsigned char parameter keeps bytes above 0x7F valid arguments to toupper.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::optional<std::uint16_t> hexWord(std::string_view text) {
    std::uint16_t value = 0;
    // Base 16 takes either case but no sign or 0x prefix; more than four digits, other characters
    // or a value above FFFF give nothing, so "7a0d" is 7A0D and "00001" is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || text.size() > 4 || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string usbId(std::uint16_t vendor, std::uint16_t product) {
    char text[sizeof "USB\\VID_hhhh&PID_hhhh"];
    // %04X pads to four upper-case digits, so 7A0D and DF11 give USB\VID_7A0D&PID_DF11, which
    // fills the buffer together with its NUL.
    std::snprintf(text, sizeof text, "USB\\VID_%04X&PID_%04X", static_cast<unsigned>(vendor),
                  static_cast<unsigned>(product));
    return text;
}

// "{3FE809AB-FB91-4CB5-A643-69670D52366E}", as an INF file writes a GUID.
std::string guidText(const platform::Guid& guid) {
    char text[sizeof "{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}"];
    // The first two bytes of data4 form the fourth group, and its other six form the last.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.data1), guid.data2, guid.data3, guid.data4[0], guid.data4[1],
                  guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

// The loaders run on 64-bit Windows: on x64, and on ARM64 (which runs the x64 programs too).
constexpr const char* kPlatforms[] = {"NTamd64", "NTarm64"};

}  // namespace

std::optional<HardwareId> hardwareIdOf(std::string_view vendorAndProduct) {
    const std::size_t colon = vendorAndProduct.find(':');
    const std::optional<std::uint16_t> vendor = hexWord(vendorAndProduct.substr(0, colon));
    // Without a colon the whole text is the vendor; "7a0d:" or "1:2:3" leaves a product that
    // hexWord refuses.
    const std::optional<std::uint16_t> product = colon == std::string_view::npos
                                                     ? std::optional<std::uint16_t>(device::kDfuProductId)
                                                     : hexWord(vendorAndProduct.substr(colon + 1));
    if (!vendor || !product) {
        return std::nullopt;
    }
    return HardwareId{usbId(*vendor, *product)};
}

std::optional<HardwareId> loaderHardwareId(const std::vector<std::string>& nodeHardwareIds) {
    char product[sizeof "&PID_hhhh"];
    std::snprintf(product, sizeof product, "&PID_%04X", static_cast<unsigned>(device::kDfuProductId));
    constexpr std::string_view kVendor = "USB\\VID_";
    constexpr std::string_view kRevision = "&REV_";
    std::optional<HardwareId> chosen;
    for (const std::string& raw : nodeHardwareIds) {
        std::string id = upperCase(raw);
        // The product ID must sit right after the prefix and four vendor digits; find reports its
        // first place, so an ID that has it elsewhere is skipped.
        if (!id.starts_with(kVendor) || id.find(product) != kVendor.size() + 4) {
            continue;
        }
        // "&REV_hhhh" matches one revision of the loader only.
        if (const std::size_t revision = id.find(kRevision); revision != std::string::npos) {
            // USB\VID_7A0D&PID_DF11&REV_0200&MI_00 becomes USB\VID_7A0D&PID_DF11&MI_00.
            id.erase(revision, kRevision.size() + 4);
        }
        // Only a strictly shorter ID replaces the chosen one, so on a tie the earlier, more
        // specific ID stays.
        if (!chosen || id.size() < chosen->text.size()) {
            chosen = HardwareId{id};
        }
    }
    return chosen;
}

std::string driverInf(const std::vector<HardwareId>& ids, std::chrono::year_month_day date) {
    std::vector<HardwareId> unique = ids;
    std::ranges::sort(unique);
    // Sorted and made unique, each ID is written once per platform, whatever the input order or
    // repeats.
    unique.erase(std::ranges::unique(unique).begin(), unique.end());

    // Room for any month, day and year that the date types hold, as the compiler counts.
    char driverDate[sizeof "mmm/ddd/-yyyyy"];
    // DriverVer takes month/day/year, padded to two, two and four digits.
    std::snprintf(driverDate, sizeof driverDate, "%02u/%02u/%04d", static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
    std::string inf =
        "; Binds these DFU loaders to WinUSB, the driver that Windows ships, and gives them the device\n"
        "; interface class that Vondrel lists. Written and signed on this computer by\n"
        "; 'vondrel-cli driver install'; removed by 'vondrel-cli driver uninstall'.\n"
        "\n"
        "[Version]\n"
        "Signature   = \"$Windows NT$\"\n"
        "Class       = USBDevice\n"
        "ClassGuid   = {88BAE032-5A81-49F0-BC3D-A4FF138216D6}\n"
        "Provider    = %Provider%\n"
        "DriverVer   = " +
        std::string(driverDate) +
        ",1.0.0.0\n"
        "CatalogFile = " +
        kCatalogFileName +
        "\n"
        "PnpLockdown = 1\n"
        "\n"
        "[Manufacturer]\n"
        "%Provider% = Loaders";
    // Each platform decorates the Loaders models section, as in "%Provider% =
    // Loaders,NTamd64,NTarm64"; the next loop writes a matching [Loaders.<platform>] section for
    // each, so kPlatforms keeps the two in step.
    for (const char* platform : kPlatforms) {
        inf += std::string(",") + platform;
    }
    inf += "\n";
    for (const char* platform : kPlatforms) {
        inf += std::string("\n[Loaders.") + platform + "]\n";
        for (const HardwareId& id : unique) {
            // Two IDs thus give four model lines, two in each section.
            inf += "%LoaderName% = Loader_Install, " + id.text + "\n";
        }
    }
    // Include and Needs take WinUSB's own install and service sections from winusb.inf; AddReg
    // then writes the device interface GUID as a multi-string value.
    inf +=
        "\n"
        "[Loader_Install]\n"
        "Include = winusb.inf\n"
        "Needs   = WINUSB.NT\n"
        "\n"
        "[Loader_Install.Services]\n"
        "Include = winusb.inf\n"
        "Needs   = WINUSB.NT.Services\n"
        "\n"
        "[Loader_Install.HW]\n"
        "AddReg = Loader_AddReg\n"
        "\n"
        "; The DFU device interface class, which the device library enumerates.\n"
        "[Loader_AddReg]\n"
        "HKR,,DeviceInterfaceGUIDs,0x10000,\"" +
        guidText(platform::kDfuDeviceInterfaceClass) +
        "\"\n"
        "\n"
        "[Strings]\n"
        "Provider   = \"Vondrel\"\n"
        "LoaderName = \"DFU loader (WinUSB)\"\n";
    // Windows' own INF files end their lines in CR LF.
    std::string crlf;
    for (char c : inf) {
        // The text built above holds bare LF only, so each LF gains one CR and none is doubled.
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
}

}  // namespace driverpackage
