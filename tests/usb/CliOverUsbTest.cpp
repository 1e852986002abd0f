// SPDX-License-Identifier: MIT
// vondrel-cli over the libusb transport: two simulated loaders on the emulated USB bus are listed by
// their USB port paths, written in parallel and verified, and doctor finds their device nodes.
#include <gtest/gtest.h>

#include <list>

#include "CliRun.h"
#include "EmulatedLoader.h"
#include "UsbTestbed.h"
#include "srec/S19Writer.h"
#include "support/Files.h"

namespace {

using clitest::CliRun;
using clitest::Json;
using clitest::runCli;
using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

// Plugs two simulated loaders at bus 1, addresses 2 and 3, then runs the CLI three times. list
// must report them by port path, and write must flash one S19 image to both and verify it. The
// image starts from the first board's own memory and changes only the pattern bytes, so both
// boards end with the same contents. doctor must then report the second board's device node.
TEST(CliOverUsb, ListsByPortPathWritesBothBoardsAndVerifies) {
    UsbTestbed testbed;
    // A list, whose elements never move, keeps each loader at one address while the other is
    // plugged.
    std::list<EmulatedLoader> loaders(2);
    testbed.plug(loaders.front(), 1, 2);
    testbed.plug(loaders.back(), 1, 3);

    CliRun list = runCli({"--json", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::vector<Json> boards = list.events("board");
    ASSERT_EQ(boards.size(), 2u) << list.out;
    EXPECT_EQ(boards[0]["port_path"], "1-2");
    EXPECT_EQ(boards[1]["port_path"], "1-3");

    // The board's own sector 1 (its information block) with a pattern over both sectors' first bytes.
    srec::FlashImage image;
    {
        // The lock is held only for the copy and is released before the CLI touches the board.
        auto lock = loaders.front().lock();
        std::vector<std::uint8_t> now = loaders.front().loader().memory(0, image.size());
        std::copy(now.begin(), now.end(), image.begin());
    }
    for (std::uint32_t offset = 0; offset < 0x200; ++offset) {
        // For example, offset 0x10 gives 0x4A at 0xC010 and 0x30 at 0xE010.
        image[0xC000 + offset] = static_cast<std::uint8_t>(offset ^ 0x5A);
        image[0xE000 + offset] = static_cast<std::uint8_t>(offset * 3);
    }
    support::TemporaryFolder folder;
    std::string file = folder.file("firmware.s19");
    srec::WriteS19File(image, file, 0xC000, 0x3000);

    CliRun write = runCli({"--json", "write", "-d", "1-2", "-d", "1-3", file});
    ASSERT_EQ(write.exitCode, 0) << write.err << write.out;
    for (EmulatedLoader& loader : loaders) {
        auto lock = loader.lock();
        // Reads back the whole range written from 0xC000, 0x3000 bytes, through 0xEFFF.
        std::vector<std::uint8_t> flash = loader.loader().memory(0xC000, 0x3000);
        EXPECT_TRUE(std::equal(flash.begin(), flash.end(), image.begin() + 0xC000));
    }
    for (const char* board : {"1-2", "1-3"}) {
        Json result = write.resultOf(board);
        EXPECT_EQ(result["verify"]["matches"], true) << board;
        EXPECT_GT(result["round_trip_ms"]["median"].get<double>(), 0.0) << board;
    }

    CliRun doctor = runCli({"--json", "doctor"});
    std::vector<Json> checks = doctor.events("check");
    auto board = std::ranges::find(checks, Json("board 1-3"), [](const Json& c) { return c["check"]; });
    ASSERT_NE(board, checks.end()) << doctor.out;
    EXPECT_EQ((*board)["ok"], true) << (*board)["detail"];
    // Port 1-3 is bus 1, address 3, so its node is bus 001, device 003.
    EXPECT_NE((*board)["detail"].get<std::string>().find("/dev/bus/usb/001/003"), std::string::npos);
}

}  // namespace
