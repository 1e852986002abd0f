// SPDX-License-Identifier: MIT
// Write a file to a device and read it back, through the two operations, on every flash size.
#include "srec/S19Writer.h"
#include "support/OperationFixture.h"

namespace {

using namespace support;
using device::Sector;

// A recognisable image in which some blocks are blank, so that writing skips them.
srec::FlashImage testImage() {
    srec::FlashImage image;
    image.fill(0xFF);
    for (std::size_t address = 0; address < image.size(); ++address) {
        bool blankBlock = (address / 8) % 5 == 0;
        image[address] = blankBlock ? 0xFF : static_cast<std::uint8_t>(address * 7 + address / 256);
    }
    return image;
}

class EndToEndTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(EndToEndTest, WhatIsWrittenReadsBackTheSame) {
    unsigned flashKb = GetParam();
    OperationWorld world({.flashKb = flashKb});
    bool sector2 = flashKb >= 10;
    std::uint16_t start = sector2 ? static_cast<std::uint16_t>(0x10000 - flashKb * 1024) : 0xE000;
    auto length = static_cast<std::uint16_t>(0xF000 - start);
    srec::WriteS19File(testImage(), world.loadedFile, start, length);
    ASSERT_EQ(world.window.sector2.ticked, sector2);

    world.logic.BtnWriteClick();
    ASSERT_EQ(world.window.message2, "OK !") << world.window.message1;
    world.logic.BtnReadClick();
    ASSERT_EQ(world.window.message1, "Saving into S19 file...");

    EXPECT_EQ(readFile(world.savedFile), readFile(world.loadedFile));
}

INSTANTIATE_TEST_SUITE_P(FlashSizes, EndToEndTest, ::testing::Values(8u, 10u, 16u, 32u, 60u),
                         [](const auto& test) { return std::to_string(test.param) + "kb"; });

// A file that covers part of a sector leaves the rest of that sector erased, and a sector that is not
// ticked keeps what it held.
TEST(EndToEnd, PartialFileOnOneSector) {
    OperationWorld world;
    std::vector<std::uint8_t> sector2Before = world.deviceMemory(0xC000, 0x2000);
    writeFile(world.loadedFile, s1Record(0xE400, std::vector<std::uint8_t>(64, 0x5A)));
    world.window.tick(Sector::Two, false);
    world.logic.BtnWriteClick();
    world.logic.BtnReadClick();

    srec::FlashImage expected;
    expected.fill(0xFF);
    std::fill_n(expected.begin() + 0xE400, 64, 0x5A);
    srec::WriteS19File(expected, world.folder.file("expected.s19"), 0xE000, 0x1000);
    EXPECT_EQ(readFile(world.savedFile), readFile(world.folder.file("expected.s19")));
    EXPECT_EQ(world.deviceMemory(0xC000, 0x2000), sector2Before);
}

}  // namespace
