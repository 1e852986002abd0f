// SPDX-License-Identifier: MIT
// Reading descriptors as the USB standard allows them: each one located by the bLength of the one
// before, longer ones read like standard ones, shorter ones refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv8dfu/Descriptors.h"

namespace qv8dfu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A descriptor of `length` bytes: the fields given, then 0xA5 for every byte the standard does not
// define, so that a parser that reads them as fields goes wrong.
Bytes descriptor(std::uint8_t length, std::uint8_t type, const Bytes& fields) {
    // Byte 0 is bLength and byte 1 bDescriptorType. resize pads with 0xA5 when length exceeds 2 +
    // fields and cuts fields off when it is smaller; for example, configurationHeader(7) builds 9
    // bytes and keeps only 7.
    Bytes bytes{length, type};
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    bytes.resize(length, 0xA5);
    return bytes;
}

Bytes configurationHeader(std::uint8_t length) {
    // Seven field bytes after the two header bytes make 9, the standard length, so
    // configurationHeader(12) adds three 0xA5 bytes.
    return descriptor(length, 0x02, {0, 0, 1, 1, 0, 0x80, 50});
}

Bytes interface(std::uint8_t length, std::uint8_t number, std::uint8_t interfaceClass = 0xFE,
                std::uint8_t subClass = 0x01) {
    // The number comes first among the fields, and class and subclass are at offsets 5 and 6. With
    // the defaults the search finds the interface; with 0x08/0x06 or 0xFF/0x01, as in the cases
    // below, it does not.
    return descriptor(length, 0x04, {number, 0, 0, interfaceClass, subClass, 0x02, 2});
}

// Nine standard bytes; functional(7) drops the last two fields and functional(14) pads five.
Bytes functional(std::uint8_t length) {
    return descriptor(length, 0x21, {0x03, 0xFF, 0x00, 0x08, 0x00, 0x00, 0x01});
}

// Seven standard bytes, so endpoint(9) and endpoint(11) carry extra 0xA5 bytes.
Bytes endpoint(std::uint8_t length) {
    return descriptor(length, 0x05, {0x81, 0x02, 64, 0, 0});
}

// Joins the parts in order, so each descriptor begins where the previous one's bLength ends.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct ConfigurationCase {
    std::string name;
    Bytes bytes;
    // nullopt when the search must find no interface number.
    std::optional<std::uint8_t> dfuInterface;
};

void PrintTo(const ConfigurationCase& configurationCase, std::ostream* out) {
    *out << configurationCase.name;
}

class DfuInterfaceSearch : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(DfuInterfaceSearch, WalksEveryDescriptorByItsOwnLength) {
    // The same bytes must give the expected interface number, or nothing.
    EXPECT_EQ(findDfuInterface(GetParam().bytes), GetParam().dfuInterface);
}

// A configuration header shorter than 9 bytes, or a missing one, yields nothing even though a
// valid interface follows. In LengthZero a bLength of 0 cannot advance the walk, and in
// LengthPastTheEnd a bLength of 10 claims more than the 7 bytes left; both yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DfuInterfaceSearch,
    ::testing::Values(
        ConfigurationCase{"StandardSizes", concat({configurationHeader(9), interface(9, 0), functional(9)}),
                          0},
        ConfigurationCase{"LongerConfiguration",
                          concat({configurationHeader(12), interface(9, 0), functional(9)}), 0},
        ConfigurationCase{"LongestConfiguration",
                          concat({configurationHeader(255), interface(9, 3), functional(9)}), 3},
        ConfigurationCase{"ShorterConfiguration",
                          concat({configurationHeader(7), interface(9, 0), functional(9)}), std::nullopt},
        ConfigurationCase{"NoConfigurationHeader", concat({interface(9, 0), functional(9)}), std::nullopt},
        ConfigurationCase{"LongerInterface",
                          concat({configurationHeader(9), interface(12, 2), functional(9)}), 2},
        // The bytes a shorter interface lacks would be read from the next descriptor: it is passed over.
        ConfigurationCase{"ShorterInterfacePassedOver",
                          concat({configurationHeader(9), interface(8, 1), interface(9, 2)}), 2},
        ConfigurationCase{"OlderShorterFunctional",
                          concat({configurationHeader(9), interface(9, 0, 0x08, 0x06), endpoint(7),
                                  functional(7), interface(9, 1)}),
                          1},
        ConfigurationCase{"LongerFunctionalAndEndpoints",
                          concat({configurationHeader(9), interface(9, 0, 0xFF, 0x01), functional(14),
                                  endpoint(9), endpoint(11), interface(12, 4)}),
                          4},
        // A descriptor whose unknown bytes look like an interface is not read inside.
        ConfigurationCase{
            "InterfaceHiddenInsideALongerDescriptor",
            concat({configurationHeader(9), descriptor(20, 0x24, {9, 0x04, 7, 0, 0, 0xFE, 0x01})}),
            std::nullopt},
        ConfigurationCase{"LengthZero", concat({configurationHeader(9), Bytes{0, 0x04}, interface(9, 0)}),
                          std::nullopt},
        ConfigurationCase{"LengthPastTheEnd",
                          concat({configurationHeader(9), Bytes{10, 0x04, 0, 0, 0, 0xFE, 1}}), std::nullopt},
        ConfigurationCase{"Empty", Bytes{}, std::nullopt}),
    [](const ::testing::TestParamInfo<ConfigurationCase>& paramInfo) { return paramInfo.param.name; });

// text and language are nullopt where the descriptor as a whole is refused.
struct StringCase {
    std::string name;
    Bytes bytes;
    std::optional<std::string> text;
    std::optional<std::uint16_t> language;
};

void PrintTo(const StringCase& stringCase, std::ostream* out) {
    *out << stringCase.name;
}

class StringDescriptor : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringDescriptor, ReadsTextAndLanguageWithinItsOwnLength) {
    // Both readers take the same bytes and must agree on what is refused.
    EXPECT_EQ(stringText(GetParam().bytes), GetParam().text);
    EXPECT_EQ(firstLanguage(GetParam().bytes), GetParam().language);
}

// Text is read as 16-bit little-endian units up to bLength. Units above 0xFF come out as '?', and
// a surrogate pair as a single '?'. firstLanguage reads the first unit even from text: "Ab" gives
// 0x0041. An odd bLength, or one beyond the received bytes, refuses both.
INSTANTIATE_TEST_SUITE_P(
    Lengths, StringDescriptor,
    ::testing::Values(
        StringCase{"Empty", {2, 3}, "", std::nullopt},
        StringCase{"OneLanguage", {4, 3, 0x09, 0x04}, "?", 0x0409},
        StringCase{"TwoLanguages", {6, 3, 0x07, 0x04, 0x09, 0x04}, "??", 0x0407},
        StringCase{"Text", {6, 3, 'A', 0, 'b', 0}, "Ab", 0x0041},
        StringCase{"BytesAfterItsLengthIgnored", {4, 3, 'A', 0, 'b', 0}, "A", 0x0041},
        StringCase{"CharacterAbove0xFF", {6, 3, 0xAC, 0x20, 'x', 0}, "?x", 0x20AC},
        StringCase{"SurrogatePairIsOneCharacter", {8, 3, 0x3D, 0xD8, 0x00, 0xDE, 'x', 0}, "?x", 0xD83D},
        StringCase{"LongerThanReceived", {8, 3, 'A', 0}, std::nullopt, std::nullopt},
        StringCase{"OddLength", {5, 3, 'A', 0, 'b'}, std::nullopt, std::nullopt},
        StringCase{"ShorterThanAHeader", {1, 3}, std::nullopt, std::nullopt},
        StringCase{"NotAString", {4, 2, 0x09, 0x04}, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<StringCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace qv8dfu
