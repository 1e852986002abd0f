// SPDX-License-Identifier: MIT
// The transport on the real system calls. Wine has SetupAPI and no USB devices: the list is empty.
#include <gtest/gtest.h>

#include <cstdlib>

#include "qv8dfu/winusb/WinUsbSystem.h"
#include "qv8dfu/winusb/WinUsbTransport.h"
#include "uQV8DFU.h"

namespace qv8dfu::winusb {
namespace {

TEST(WindowsWinUsbSystem, ListsNoDeviceWhereThereIsNone) {
    WinUsbTransport transport(windowsWinUsbSystem());
    std::vector<DeviceKey> devices{42};
    EXPECT_EQ(transport.enumerate(devices), TransportError::None);
    EXPECT_TRUE(devices.empty());
}

TEST(WindowsWinUsbSystem, TheLibraryRunsOnWinUsbWithoutTheSimulator) {
    ASSERT_EQ(_putenv_s("QV8DFU_SIMULATOR", ""), 0);
    std::uint32_t count = 99;
    EXPECT_EQ(QVDFU_EnumGetNbDevices(&count, 0, 0), QVDFU_SUCCESS);
    EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace qv8dfu::winusb
