// SPDX-License-Identifier: MIT
// The INF file that binds the loaders to WinUSB, and the hardware IDs it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "driverpackage/DriverInf.h"

namespace {

using driverpackage::HardwareId;

// A bare vendor gets product DF11, and each half is padded to four upper-case hex digits: "1"
// becomes VID_0001&PID_DF11, and "7a0d" gives the same ID as "7A0D".
TEST(HardwareIdOf, ReadsAVendorAndAProductInHexadecimal) {
    const std::pair<const char*, const char*> cases[] = {
        {"7A0D", "USB\\VID_7A0D&PID_DF11"},      {"7a0d", "USB\\VID_7A0D&PID_DF11"},
        {"1", "USB\\VID_0001&PID_DF11"},         {"0483:df11", "USB\\VID_0483&PID_DF11"},
        {"0483:1234", "USB\\VID_0483&PID_1234"},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_EQ(driverpackage::hardwareIdOf(text), HardwareId{id}) << text;
    }
    // These are rejected: an empty text, more than four digits, a non-hex digit, an empty half on
    // either side of the colon, a third part, a 0x prefix and a leading space.
    for (const char* bad : {"", "12345", "7A0G", "7A0D:", ":DF11", "7A0D:DF11:1", "0x7A0D", " 7A0D"}) {
        EXPECT_EQ(driverpackage::hardwareIdOf(bad), std::nullopt) << bad;
    }
}

// The INF's sections by name, each with its lines (comments and blank lines left out, CR LF checked).
std::map<std::string, std::vector<std::string>> sectionsOf(const std::string& inf) {
    std::map<std::string, std::vector<std::string>> sections;
    std::string current;
    std::istringstream lines(inf);
    for (std::string line; std::getline(lines, line);) {
        // getline splits on LF only, so a CR LF line still ends in '\r' here and has that CR
        // removed before it is parsed.
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line without CR LF: " << line;
        line.pop_back();
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // The name is the text between '[' and the first ']', so "[Version]" gives "Version".
            current = line.substr(1, line.find(']') - 1);
            EXPECT_FALSE(sections.contains(current)) << "section twice: " << current;
            // operator[] creates the entry, so a section with no lines still shows up and a
            // repeated header is caught by the check above.
            sections[current];
            continue;
        }
        // A line before the first header has no section and is reported.
        EXPECT_FALSE(current.empty()) << "a line outside any section: " << line;
        sections[current].push_back(line);
    }
    return sections;
}

// The third ID repeats the first, and the expected models list each ID once, with the 0483 ID
// ahead of the 7A0D one although the input has them the other way round.
TEST(DriverInf, NamesEachHardwareIdOncePerPlatformAndBindsItToWinUsb) {
    const std::vector<HardwareId> ids{
        {"USB\\VID_7A0D&PID_DF11"}, {"USB\\VID_0483&PID_DF11&MI_01"}, {"USB\\VID_7A0D&PID_DF11"}};
    // The year/month/day passed in must come out in DriverVer as month/day/year with two-digit
    // month and day.
    const auto sections = sectionsOf(driverpackage::driverInf(ids, std::chrono::year(2026) / 3 / 9));
    const std::vector<std::string> expectedModels{
        "%LoaderName% = Loader_Install, USB\\VID_0483&PID_DF11&MI_01",
        "%LoaderName% = Loader_Install, USB\\VID_7A0D&PID_DF11"};
    // The one Manufacturer line names two platform decorations, and each has its own models
    // section that must list the same lines.
    EXPECT_EQ(sections.at("Manufacturer"), std::vector<std::string>{"%Provider% = Loaders,NTamd64,NTarm64"});
    EXPECT_EQ(sections.at("Loaders.NTamd64"), expectedModels);
    EXPECT_EQ(sections.at("Loaders.NTarm64"), expectedModels);
    const auto& version = sections.at("Version");
    for (const char* line : {"Signature   = \"$Windows NT$\"", "DriverVer   = 03/09/2026,1.0.0.0",
                             "CatalogFile = vondrel-dfu-winusb.cat", "PnpLockdown = 1"}) {
        // Version lines are checked only for being present, so other lines and their order are
        // left free.
        EXPECT_NE(std::ranges::find(version, line), version.end()) << line;
    }
    // The braced vector is wrapped in parentheses so its commas don't split the macro's arguments.
    EXPECT_EQ(sections.at("Loader_Install"),
              (std::vector<std::string>{"Include = winusb.inf", "Needs   = WINUSB.NT"}));
    EXPECT_EQ(sections.at("Loader_AddReg"),
              std::vector<std::string>{
                  "HKR,,DeviceInterfaceGUIDs,0x10000,\"{3FE809AB-FB91-4CB5-A643-69670D52366E}\""});
}

// Among a device's IDs the loader's is the shortest one with any REV_ part removed; lower case
// comes out upper case and an MI_ part is kept, while PID_DF12, swapped VID/PID values or no IDs
// give nullopt.
TEST(LoaderHardwareId, IsTheShortestIdOfTheLoaderWithoutItsRevision) {
    EXPECT_EQ(driverpackage::loaderHardwareId({"USB\\VID_7A0D&PID_DF11&REV_0100", "USB\\VID_7A0D&PID_DF11"}),
              HardwareId{"USB\\VID_7A0D&PID_DF11"});
    EXPECT_EQ(driverpackage::loaderHardwareId({"usb\\vid_0483&pid_df11&rev_2200"}),
              HardwareId{"USB\\VID_0483&PID_DF11"});
    EXPECT_EQ(driverpackage::loaderHardwareId(
                  {"USB\\VID_7A0D&PID_DF11&REV_0100&MI_01", "USB\\VID_7A0D&PID_DF11&MI_01"}),
              HardwareId{"USB\\VID_7A0D&PID_DF11&MI_01"});
    EXPECT_EQ(driverpackage::loaderHardwareId({"USB\\VID_7A0D&PID_DF12"}), std::nullopt);
    EXPECT_EQ(driverpackage::loaderHardwareId({"USB\\VID_DF11&PID_0001"}), std::nullopt);
    EXPECT_EQ(driverpackage::loaderHardwareId({}), std::nullopt);
}

}  // namespace
