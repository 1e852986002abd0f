// SPDX-License-Identifier: MIT
// vondrel-cli station over the libusb transport: boards plugged into the emulated USB bus one after
// another reach the station through USB hot-plug and are written, each with its own serial number and
// its record, while a board plugged in before the station started is left alone.
#include <gtest/gtest.h>

#include <list>

#include "CliRun.h"
#include "EmulatedLoader.h"
#include "StationRun.h"
#include "UsbTestbed.h"
#include "srec/S19Writer.h"
#include "support/Files.h"

namespace {

using clitest::CliRun;
using clitest::Json;
using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

constexpr std::uint16_t kFirst = 0xC000;
constexpr std::uint16_t kLength = 0x3000;
constexpr std::uint16_t kSerialAddress = 0xE100;

// The loader's lock is held while C000h to EFFFh is copied, the range that the firmware file
// covers.
std::vector<std::uint8_t> flashOf(EmulatedLoader& loader) {
    auto lock = loader.lock();
    return loader.loader().memory(kFirst, kLength);
}

TEST(StationOverUsb, WritesThreeBoardsPluggedInOneAfterAnotherAndLeavesTheBoardOnTheBench) {
    UsbTestbed testbed;
    // The first loader goes in before the station starts, at port 2, and must be left alone; the
    // other three arrive later at ports 3, 4 and 5.
    std::list<EmulatedLoader> loaders(4);
    EmulatedLoader& bench = loaders.front();
    testbed.plug(bench, 1, 2);

    // The board's own sector 1 (its information block) with a pattern over both sectors' first bytes.
    srec::FlashImage image;
    {
        auto lock = bench.lock();
        // The whole memory is copied, so the file carries the board's own bytes wherever the
        // pattern does not overwrite them.
        std::vector<std::uint8_t> now = bench.loader().memory(0, image.size());
        std::copy(now.begin(), now.end(), image.begin());
    }
    for (std::uint32_t offset = 0; offset < 0x100; ++offset) {
        image[kFirst + offset] = static_cast<std::uint8_t>(offset ^ 0x5A);
        image[0xE000 + offset] = static_cast<std::uint8_t>(offset * 3);
    }
    support::TemporaryFolder folder;
    const std::string file = folder.file("firmware.s19");
    srec::WriteS19File(image, file, kFirst, kLength);
    const std::string counter = folder.file("serial.txt");
    support::writeFile(counter, "3000\n");
    const std::string log = folder.file("station.jsonl");
    // This snapshot, taken before the station runs, is compared at the end to show that the bench
    // board kept its flash.
    const std::vector<std::uint8_t> benchFlash = flashOf(bench);

    clitest::StationRun station(
        {"station", file, "--count", "3", "--serial", "0xE100:be32", "--serial-file", counter, "--log", log});
    // "1-2" is bus 1, port 2: the board plugged before the station's start.
    EXPECT_EQ(station.waitForStation("started")["left_alone"], Json::array({"1-2"}));
    std::uint8_t address = 3;
    for (auto board = std::next(loaders.begin()); board != loaders.end(); ++board, ++address) {
        testbed.plug(*board, 1, address);
        // Each result is awaited before the next plug, so the boards arrive one after another and
        // take numbers in plug order.
        station.waitForResult("1-" + std::to_string(address));
    }
    CliRun run = station.finish();
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

    std::uint32_t number = 3000;
    for (auto board = std::next(loaders.begin()); board != loaders.end(); ++board, ++number) {
        srec::FlashImage expected = image;
        for (std::size_t i = 0; i < 4; ++i) {
            // be32 puts the most significant byte first: 3000 is BB8h, so E100h to E103h hold 00h,
            // 00h, 0Bh and B8h.
            expected[kSerialAddress + i] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
        }
        const std::vector<std::uint8_t> flash = flashOf(*board);
        EXPECT_TRUE(std::equal(flash.begin(), flash.end(), expected.begin() + kFirst)) << "serial " << number;
    }
    EXPECT_EQ(flashOf(bench), benchFlash);
    EXPECT_EQ(bench.loader().eraseCount(), 0u);
    // The counter advances once per written board: 3000 plus 3 boards gives 3003.
    EXPECT_EQ(support::readFile(counter), "3003\n");
    CliRun recorded;
    recorded.out = support::readFile(log);
    const std::vector<Json> lines = recorded.events("result");
    ASSERT_EQ(lines.size(), 3u);
    // Each board has one started record as well as its result.
    EXPECT_EQ(recorded.events("started").size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["board"], "1-" + std::to_string(3 + i));
        EXPECT_EQ(lines[i]["serial"], 3000 + i);
        EXPECT_EQ(lines[i]["outcome"], "done");
        EXPECT_EQ(lines[i]["verify"]["matches"], true);
    }
}

}  // namespace
