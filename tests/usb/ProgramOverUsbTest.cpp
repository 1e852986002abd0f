// SPDX-License-Identifier: MIT
// The program's logic over the libusb transport: the simulated loader on the emulated USB bus is listed,
// written and read back exactly as on the simulated bus, and plugging a second board in reaches the
// device list through USB hot-plug.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EmulatedLoader.h"
#include "UsbTestbed.h"
#include "logic/MainLogic.h"
#include "srec/S19Writer.h"
#include "support/Files.h"
#include "support/InMemoryWindow.h"

namespace {

using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

qv8dfu::sim::DeviceSpec board(const char* product) {
    qv8dfu::sim::DeviceSpec spec;
    spec.product = product;
    spec.flashKb = 16;
    return spec;
}

// Delivers posted messages, as the window's event loop would, until the list has this many rows.
bool pumpUntilRows(support::InMemoryWindow& window, std::size_t rows) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (window.rows.size() != rows && std::chrono::steady_clock::now() < giveUp) {
        window.pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return window.rows.size() == rows;
}

TEST(ProgramOverUsb, ListsWritesReadsBackAndFollowsHotPlug) {
    UsbTestbed testbed;
    EmulatedLoader first(board("First Board"));
    testbed.plug(first, 1, 2);

    platform::VirtualClock clock;
    support::InMemoryWindow window;
    logic::MainLogic logic(window, clock);
    window.deliverTo(logic);
    logic.FormCreate();
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0].text, "First Board (VID=7A0Dh)");
    EXPECT_EQ(window.product, "First Board");
    EXPECT_EQ(window.size, "16kb");
    ASSERT_TRUE(window.sector1.ticked && window.sector2.ticked);

    support::TemporaryFolder folder;
    srec::FlashImage image;
    for (std::size_t address = 0; address < image.size(); ++address) {
        image[address] = static_cast<std::uint8_t>(address * 13 + address / 256);
    }
    std::string written = folder.file("Write.s19");
    std::string read = folder.file("Read.s19");
    srec::WriteS19File(image, written, 0xC000, 0x3000);
    window.openDialog = [&] { return std::optional<std::string>(written); };
    window.saveDialog = [&] { return std::optional<std::string>(read); };

    logic.BtnWriteClick();
    ASSERT_EQ(window.message1, "Writing Sector 2...");
    ASSERT_EQ(window.message2, "OK !");
    logic.BtnReadClick();
    ASSERT_EQ(window.message2, "OK !") << window.message1;
    EXPECT_EQ(support::readFile(read), support::readFile(written));

    EmulatedLoader second(board("Second Board"));
    testbed.plug(second, 1, 3);
    ASSERT_TRUE(pumpUntilRows(window, 2));
    EXPECT_EQ(window.rows[1].text, "Second Board (VID=7A0Dh)");
    EXPECT_EQ(window.selectedRow, 0);
}

}  // namespace
