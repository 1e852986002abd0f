// SPDX-License-Identifier: MIT
// --serial ADDRESS:FORMAT: what it takes, how many bytes each layout has and the largest number it
// gives (never a binary value of FFh bytes only, which reads as blank flash). (The bytes themselves are
// read back from boards in StationTest.)
#include <gtest/gtest.h>

#include <limits>

#include "SerialNumber.h"

namespace {

using cli::SerialEncoding;
using cli::SerialNumber;

// One text that parse must accept, with the address, layout, byte count and largest number it must
// give. The largest is never all FFh bytes, so le16 stops at FFFEh. An ascii layout of n digits
// stops at n nines, and 20 digits hold every 64-bit value.
struct Accepted {
    const char* text;
    std::uint16_t address;
    SerialEncoding encoding;
    std::uint32_t length;
    std::uint64_t largest;
};

TEST(SerialNumber, TakesAnAddressAndALayout) {
    const Accepted cases[] = {
        {"0xE100:le16", 0xE100, SerialEncoding::Le16, 2, 0xFFFE},
        {"0XE100:be16", 0xE100, SerialEncoding::Be16, 2, 0xFFFE},
        {"57600:le32", 57600, SerialEncoding::Le32, 4, 0xFFFFFFFE},
        {"0xC000:be32", 0xC000, SerialEncoding::Be32, 4, 0xFFFFFFFE},
        {"0xE100:ascii:1", 0xE100, SerialEncoding::Ascii, 1, 9},
        {"0xE100:ascii:8", 0xE100, SerialEncoding::Ascii, 8, 99999999},
        {"0xE100:ascii:20", 0xE100, SerialEncoding::Ascii, 20, std::numeric_limits<std::uint64_t>::max()},
        {"0xFFFC:be32", 0xFFFC, SerialEncoding::Be32, 4, 0xFFFFFFFE},
    };
    // ASSERT_TRUE ends the whole test at the first refused text, so the dereferences below only
    // run on a parsed value.
    for (const Accepted& c : cases) {
        const std::optional<SerialNumber> serial = SerialNumber::parse(c.text);
        ASSERT_TRUE(serial) << c.text;
        EXPECT_EQ(serial->address, c.address) << c.text;
        EXPECT_EQ(serial->encoding, c.encoding) << c.text;
        EXPECT_EQ(serial->length(), c.length) << c.text;
        EXPECT_EQ(serial->largest(), c.largest) << c.text;
    }
}

// Texts refused: missing parts, unknown or upper-case layouts, hex without 0x, addresses past 16
// bits, be32 at FFFDh whose last byte would pass FFFFh, ascii lengths outside 1 to 20, and lengths
// with a sign, fraction, exponent or more than 64 bits.
TEST(SerialNumber, RefusesAnythingElse) {
    for (const char* text : {"",
                             "0xE100",
                             "0xE100:",
                             ":le16",
                             "0xE100:le24",
                             "0xE100:LE16",
                             "E100:le16",
                             "0x:le16",
                             "-1:le16",
                             " 0xE100:le16",
                             "0x10000:le16",
                             "65536:le16",
                             "0xFFFD:be32",
                             "0xE100:ascii",
                             "0xE100:ascii:0",
                             "0xE100:ascii:21",
                             "0xE100:ascii:x",
                             "0xE100:ascii:8:9",
                             "0xE100:ascii:+8",
                             "0xE100:ascii:8.0",
                             "0xE100:ascii:1e1",
                             "0xE100:ascii:18446744073709551624"}) {
        EXPECT_FALSE(SerialNumber::parse(text)) << text;
    }
}

// The board's information block gives its product, version and flash size: no number goes there.
TEST(SerialNumber, MayNotOverlapTheInformationBlock) {
    // The block spans EFF3h-EFFAh. ascii:8 at EFEBh fills EFEBh-EFF2h and just misses it, but at
    // EFECh its last byte is EFF3h. le16 at EFFAh shares one byte, and be32 at EFFBh starts just
    // past it.
    const struct {
        const char* text;
        bool overlaps;
    } cases[] = {
        {"0xEFEB:ascii:8", false}, {"0xEFEC:ascii:8", true}, {"0xEFF3:ascii:8", true}, {"0xEFF6:le16", true},
        {"0xEFFA:le16", true},     {"0xEFFB:be32", false},   {"0xE100:be32", false},
    };
    for (const auto& c : cases) {
        // An empty string means no overlap, and any text is the refusal.
        const std::string problem = informationBlockProblem(*SerialNumber::parse(c.text));
        EXPECT_EQ(!problem.empty(), c.overlaps) << c.text << ": " << problem;
    }
    // The message names the layout, its address and the block's range, so the user can pick
    // another address.
    EXPECT_EQ(
        informationBlockProblem(*SerialNumber::parse("0xEFF3:ascii:8")),
        "the serial number (ascii:8 at EFF3h) would overwrite the board's information block (EFF3h-EFFAh), "
        "which gives its product, version and flash size; choose another address");
}

}  // namespace
