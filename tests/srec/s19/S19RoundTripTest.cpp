// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "SrecTestSupport.h"
#include "srec/S19Reader.h"
#include "srec/S19Writer.h"

namespace srec::test {
namespace {

// start and length go to the writer unchanged.
struct Range {
    std::string name;
    std::uint16_t start;
    std::uint16_t length;
};

void PrintTo(const Range& range, std::ostream* out) {
    *out << range.name;
}

// The fixed seed gives the same bytes on every run, since the standard fixes mt19937's sequence
// for a given seed, so a failure repeats.
FlashImage randomImage() {
    std::mt19937 generator(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    FlashImage image{};
    for (auto& value : image) {
        value = static_cast<std::uint8_t>(byte(generator));
    }
    return image;
}

class RoundTrip : public ::testing::TestWithParam<Range> {};

// What the writer saves, the reader loads back: the same bytes in the range, 0xFF everywhere else.
TEST_P(RoundTrip, LoadsBackTheSavedBytesAndFFElsewhere) {
    const Range& range = GetParam();
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    // The blank image puts 0xFF inside the range too, and that must load back like any other byte.
    for (const FlashImage& saved : {patternImage(), randomImage(), blankImage()}) {
        WriteS19File(saved, fileName, range.start, range.length);
        // Starts zero-filled, so finding 0xFF outside the range shows that the reader itself fills
        // addresses that no record covers.
        FlashImage loaded{};
        RecordingFaults faults;
        ASSERT_TRUE(ReadS19File(loaded, fileName, faults));
        EXPECT_TRUE(faults.messages.empty());

        // Clamped so that a range ending past the last address stops at the image size.
        const std::size_t end = std::min<std::size_t>(range.start + range.length, kFlashImageSize);
        for (std::size_t address = 0; address < kFlashImageSize; ++address) {
            const bool inRange = address >= range.start && address < end;
            ASSERT_EQ(loaded[address], inRange ? saved[address] : 0xFF) << "at address " << address;
        }
    }
}

// Three ranges end at 0xF000 (0xE000 + 4096, 0xD800 + 6144, 0x1000 + 57344), one ends at 0xE000,
// and EndOfTheImage runs from 0xFFC0 up to the last address.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RoundTrip,
    ::testing::Values(Range{"Sector1", 0xE000, 4096}, Range{"BothSectors10K", 0xD800, 2048 + 4096},
                      Range{"BothSectors60K", 0x1000, 53248 + 4096}, Range{"Sector2Of16K", 0xB000, 12288},
                      Range{"EndOfTheImage", 0xFFC0, 64}),
    [](const ::testing::TestParamInfo<Range>& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace srec::test
