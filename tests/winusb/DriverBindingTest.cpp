// SPDX-License-Identifier: MIT
// The driver binding that the Windows folder carries names the loaders as the simulated loader shows
// them, and gives them the device interface class that the library lists and the program watches.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/DeviceNotifications.h"
#include "qv8dfu/sim/SimulatedBus.h"

namespace {

std::string infText() {
    std::ifstream file(VONDREL_WINUSB_INF, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string guidText(const platform::Guid& guid) {
    char text[39];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.data1), guid.data2, guid.data3, guid.data4[0], guid.data4[1],
                  guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

TEST(DriverBinding, TheInfBindsTheLoadersToTheDfuInterfaceClass) {
    const std::string inf = infText();
    ASSERT_FALSE(inf.empty()) << VONDREL_WINUSB_INF;
    EXPECT_NE(inf.find("HKR,,DeviceInterfaceGUIDs,0x10000,\"" + guidText(platform::kDfuDeviceInterfaceClass) +
                       "\""),
              std::string::npos);
    const qv8dfu::sim::DeviceSpec loader;
    char hardwareId[32];
    std::snprintf(hardwareId, sizeof(hardwareId), "USB\\VID_%04X&PID_%04X", loader.vendorId,
                  loader.productId);
    EXPECT_NE(inf.find(std::string("Loader_Install, ") + hardwareId + "\r\n"), std::string::npos)
        << hardwareId;
    EXPECT_NE(inf.find("Include = winusb.inf"), std::string::npos);
}

}  // namespace
