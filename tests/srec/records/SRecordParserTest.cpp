// SPDX-License-Identifier: MIT
// The shared record syntax: what each field gives or why it gives nothing, how far it reads, and the
// S-record's layout and checksum. The readers' own rules and messages are tested with each reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "srec/records/SRecordParser.h"
#include "srec/records/TextCharacters.h"

namespace srec::records {
namespace {

using Kind = FieldFault::Kind;

struct FieldCase {
    std::string text;
    std::optional<unsigned> value;
    // When there is no value: the fault, how many of the field's characters were read, which is at fault.
    Kind kind = Kind::TextEnds;
    std::size_t charactersRead = 0;
    std::size_t offendingCharacter = 0;
};

// Each field is read whole before it is judged, and takes exactly the characters it read.
void expectField(const FieldCase& fieldCase, const std::optional<unsigned>& value, const FieldFault& fault,
                 const TextCharacters& text) {
    SCOPED_TRACE("\"" + fieldCase.text + "\"");
    EXPECT_EQ(value, fieldCase.value);
    const std::size_t read = fieldCase.value ? 2 : fieldCase.charactersRead;
    EXPECT_EQ(text.position(), read);
    if (!fieldCase.value) {
        EXPECT_EQ(fault.kind, fieldCase.kind);
        EXPECT_EQ(fault.charactersRead, fieldCase.charactersRead);
        EXPECT_EQ(fault.offendingCharacter, fieldCase.offendingCharacter);
    }
}

TEST(SRecordParser, TypeIsSAndADigit) {
    const std::vector<FieldCase> cases{
        {"S1", 1u},
        {"s9", 9u},
        {"S0rest", 0u},
        // Which types a reader takes is its own rule.
        {"S4", 4u},
        {"", std::nullopt, Kind::TextEnds, 0},
        {"S", std::nullopt, Kind::TextEnds, 1},
        // Cut short is cut short, whatever the first character.
        {"x", std::nullopt, Kind::TextEnds, 1},
        {"SX", std::nullopt, Kind::NotRecordType, 2},
        {":0", std::nullopt, Kind::NotRecordType, 2},
        {"\tS1", std::nullopt, Kind::NotRecordType, 2},
    };
    for (const FieldCase& fieldCase : cases) {
        TextCharacters text(fieldCase.text);
        SRecordParser parser(text);
        const std::optional<unsigned> type = parser.type();
        expectField(fieldCase, type, parser.fault(), text);
    }
}

TEST(SRecordParser, ByteIsTwoHexadecimalDigitsOfEitherCase) {
    const std::vector<FieldCase> cases{
        {"7f", 0x7Fu},
        {"A0", 0xA0u},
        {"00FF", 0x00u},
        {"G1", std::nullopt, Kind::NotHexDigit, 2, 0},
        {"1G", std::nullopt, Kind::NotHexDigit, 2, 1},
        {"GG", std::nullopt, Kind::NotHexDigit, 2, 0},
        {" 1", std::nullopt, Kind::NotHexDigit, 2, 0},
        {"", std::nullopt, Kind::TextEnds, 0},
        {"1", std::nullopt, Kind::TextEnds, 1},
        // Cut short is cut short, even where the one character is no digit.
        {"G", std::nullopt, Kind::TextEnds, 1},
    };
    for (const FieldCase& fieldCase : cases) {
        TextCharacters text(fieldCase.text);
        SRecordParser parser(text);
        const std::optional<std::uint8_t> byte = parser.byte();
        expectField(fieldCase, byte ? std::optional<unsigned>(*byte) : std::nullopt, parser.fault(), text);
    }
}

TEST(SRecordParser, FieldsFollowOneAnotherAndAPassedOverFieldIsNotLookedAt) {
    TextCharacters text("S1ZZ0a");
    SRecordParser parser(text);
    EXPECT_EQ(parser.type(), 1u);
    parser.passOverField();
    EXPECT_EQ(parser.byte(), 0x0A);
    EXPECT_EQ(parser.byte(), std::nullopt);
    EXPECT_EQ(parser.fault().kind, Kind::TextEnds);

    TextCharacters cut("Z");
    SRecordParser atTheEnd(cut);
    atTheEnd.passOverField();
    EXPECT_EQ(cut.position(), 1u);
}

struct LayoutCase {
    unsigned type;
    std::uint8_t count;
    std::optional<std::size_t> addressBytes;  // nothing: no layout
    std::size_t dataBytes = 0;
};

TEST(SRecordLayout, AddressBytesByTypeAndTheRestIsDataButTheChecksum) {
    const std::vector<LayoutCase> cases{
        {0, 3, 2, 0},
        {0, 8, 2, 5},
        {1, 5, 2, 2},
        {1, 0x43, 2, 64},
        {2, 4, 3, 0},
        {2, 0xFF, 3, 251},
        {3, 5, 4, 0},
        {5, 3, 2, 0},
        {6, 4, 3, 0},
        {7, 5, 4, 0},
        {8, 4, 3, 0},
        {9, 3, 2, 0},
        // No room for the address and the checksum.
        {1, 2, std::nullopt},
        {1, 0, std::nullopt},
        {2, 3, std::nullopt},
        {3, 4, std::nullopt},
        {7, 4, std::nullopt},
        // S4 is reserved.
        {4, 5, std::nullopt},
    };
    for (const LayoutCase& layoutCase : cases) {
        SCOPED_TRACE('S' + std::to_string(layoutCase.type) + " count " + std::to_string(layoutCase.count));
        const std::optional<SRecordLayout> layout = layoutOf(layoutCase.type, layoutCase.count);
        ASSERT_EQ(layout.has_value(), layoutCase.addressBytes.has_value());
        if (layout) {
            EXPECT_EQ(layout->addressBytes, *layoutCase.addressBytes);
            EXPECT_EQ(layout->dataBytes, layoutCase.dataBytes);
        }
    }
}

TEST(SRecordLayout, ChecksumIsTheComplementOfTheLowByteOfTheSum) {
    // S1050010AABB85: two bytes at 0x0010.
    EXPECT_EQ(checksumOf(std::vector<std::uint8_t>{0x05, 0x00, 0x10, 0xAA, 0xBB}), 0x85);
    // S9030000FC
    EXPECT_EQ(checksumOf(std::vector<std::uint8_t>{0x03, 0x00, 0x00}), 0xFC);
    // 32 bytes of FFh at E000h: the sum carries far beyond one byte.
    std::vector<std::uint8_t> blank{0x23, 0xE0, 0x00};
    blank.insert(blank.end(), 32, 0xFF);
    EXPECT_EQ(checksumOf(blank), 0x1C);
}

}  // namespace
}  // namespace srec::records
