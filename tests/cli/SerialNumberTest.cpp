// SPDX-License-Identifier: MIT
// --serial ADDRESS:FORMAT: what it takes, how many bytes each layout has and the largest number it
// holds. (The bytes themselves are read back from boards in StationTest.)
#include <gtest/gtest.h>

#include <limits>

#include "SerialNumber.h"

namespace {

using cli::SerialEncoding;
using cli::SerialNumber;

struct Accepted {
    const char* text;
    std::uint16_t address;
    SerialEncoding encoding;
    std::uint32_t length;
    std::uint64_t largest;
};

TEST(SerialNumber, TakesAnAddressAndALayout) {
    const Accepted cases[] = {
        {"0xE100:le16", 0xE100, SerialEncoding::Le16, 2, 0xFFFF},
        {"0XE100:be16", 0xE100, SerialEncoding::Be16, 2, 0xFFFF},
        {"57600:le32", 57600, SerialEncoding::Le32, 4, 0xFFFFFFFF},
        {"0xC000:be32", 0xC000, SerialEncoding::Be32, 4, 0xFFFFFFFF},
        {"0xE100:ascii:1", 0xE100, SerialEncoding::Ascii, 1, 9},
        {"0xE100:ascii:8", 0xE100, SerialEncoding::Ascii, 8, 99999999},
        {"0xE100:ascii:20", 0xE100, SerialEncoding::Ascii, 20, std::numeric_limits<std::uint64_t>::max()},
        {"0xFFFC:be32", 0xFFFC, SerialEncoding::Be32, 4, 0xFFFFFFFF},
    };
    for (const Accepted& c : cases) {
        const std::optional<SerialNumber> serial = SerialNumber::parse(c.text);
        ASSERT_TRUE(serial) << c.text;
        EXPECT_EQ(serial->address, c.address) << c.text;
        EXPECT_EQ(serial->encoding, c.encoding) << c.text;
        EXPECT_EQ(serial->length(), c.length) << c.text;
        EXPECT_EQ(serial->largest(), c.largest) << c.text;
    }
}

TEST(SerialNumber, RefusesAnythingElse) {
    for (const char* text :
         {"", "0xE100", "0xE100:", ":le16", "0xE100:le24", "0xE100:LE16", "E100:le16", "0x:le16", "-1:le16",
          " 0xE100:le16", "0x10000:le16", "65536:le16", "0xFFFD:be32", "0xE100:ascii", "0xE100:ascii:0",
          "0xE100:ascii:21", "0xE100:ascii:x", "0xE100:ascii:8:9"}) {
        EXPECT_FALSE(SerialNumber::parse(text)) << text;
    }
}

}  // namespace
