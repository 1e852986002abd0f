// SPDX-License-Identifier: MIT
// The DER encoder against encodings written out by hand from the encoding rules.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "driverpackage/Der.h"

namespace {

using der::Bytes;

// A named pair: the bytes the encoder produced and the bytes written by hand.
struct EncodingCase {
    const char* name;
    Bytes encoded;
    Bytes expected;
};

// Filler contents of a given size, used to reach each length form.
Bytes filled(std::size_t count) {
    return Bytes(count, 0xAB);
}

// Appends contents to a hand-written tag and length.
Bytes withHeader(Bytes header, const Bytes& contents) {
    header.insert(header.end(), contents.begin(), contents.end());
    return header;
}

// Traces: 0x10010001 is four bytes starting below 0x80, so no zero is added; integer drops leading
// zero bytes down to 01 02, while integerOfOctets keeps FF 01 as given; the set sorts 02 01 01, 02
// 01 05, 05 00 for a length of 8; the explicit tag A0 wraps the whole NULL encoding, while 0x82 is
// context tag 2 placed before the raw contents; the time has 13 characters, hence length 0x0D.
const EncodingCase kCases[] = {
    {"Null", der::null(), {0x05, 0x00}},
    {"IntegerZero", der::integer(std::uint64_t{0}), {0x02, 0x01, 0x00}},
    {"IntegerSmall", der::integer(std::uint64_t{1}), {0x02, 0x01, 0x01}},
    // A first bit that is set would make the number negative: a zero goes in front.
    {"IntegerHighBit", der::integer(std::uint64_t{0x80}), {0x02, 0x02, 0x00, 0x80}},
    {"IntegerFlags", der::integer(std::uint64_t{0x10010001}), {0x02, 0x04, 0x10, 0x01, 0x00, 0x01}},
    {"IntegerLeadingZerosDropped", der::integer(Bytes{0x00, 0x00, 0x01, 0x02}), {0x02, 0x02, 0x01, 0x02}},
    {"IntegerOfOctetsKeptAsTheyAre", der::integerOfOctets(Bytes{0xFF, 0x01}), {0x02, 0x02, 0xFF, 0x01}},
    {"ObjectIdentifierSignedData",
     der::objectIdentifier("1.2.840.113549.1.7.2"),
     {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}},
    {"ObjectIdentifierMicrosoft",
     der::objectIdentifier("1.3.6.1.4.1.311.12.1.1"),
     {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x0C, 0x01, 0x01}},
    {"ObjectIdentifierSha256",
     der::objectIdentifier("2.16.840.1.101.3.4.2.1"),
     {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}},
    {"BmpString", der::bmpString("OS"), {0x1E, 0x04, 0x00, 0x4F, 0x00, 0x53}},
    {"OctetString", der::octetString(Bytes{1, 2}), {0x04, 0x02, 0x01, 0x02}},
    {"Utf16LittleEndianTerminated", der::utf16LittleEndian("A", true), {0x41, 0x00, 0x00, 0x00}},
    {"Sequence",
     der::sequence({der::null(), der::integer(std::uint64_t{5})}),
     {0x30, 0x05, 0x05, 0x00, 0x02, 0x01, 0x05}},
    // DER sorts a SET OF by the encodings' bytes.
    {"SetOfSorted",
     der::setOf({der::integer(std::uint64_t{5}), der::null(), der::integer(std::uint64_t{1})}),
     {0x31, 0x08, 0x02, 0x01, 0x01, 0x02, 0x01, 0x05, 0x05, 0x00}},
    {"ExplicitContextTag", der::contextSpecific(0, der::null(), true), {0xA0, 0x02, 0x05, 0x00}},
    {"ImplicitPrimitiveTag", der::contextSpecific(2, Bytes{0x41}, false), {0x82, 0x01, 0x41}},
    // Lengths: short form up to 127, then 0x81 nn, then 0x82 nn nn.
    {"Length127", der::octetString(filled(127)), withHeader({0x04, 0x7F}, filled(127))},
    {"Length128", der::octetString(filled(128)), withHeader({0x04, 0x81, 0x80}, filled(128))},
    {"Length256", der::octetString(filled(256)), withHeader({0x04, 0x82, 0x01, 0x00}, filled(256))},
    {"UtcTime",
     der::utcTime(std::chrono::sys_days(std::chrono::year(2026) / 3 / 9) + std::chrono::hours(14) +
                  std::chrono::minutes(5) + std::chrono::seconds(7)),
     {0x17, 0x0D, '2', '6', '0', '3', '0', '9', '1', '4', '0', '5', '0', '7', 'Z'}},
};

// One test per table row, named after the row.
class DerEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DerEncoding, MatchesTheEncodingRules) {
    EXPECT_EQ(GetParam().encoded, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Der, DerEncoding, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The inner string has 200 content bytes, so both headers use the 0x81 form; contentsOf strips the
// outer three bytes and leaves the inner encoding whole.
TEST(Der, ContentsOfOneValueWithoutItsTagAndLength) {
    const Bytes sequence = der::sequence({der::octetString(filled(200))});
    const auto contents = der::contentsOf(sequence);
    EXPECT_EQ(Bytes(contents.begin(), contents.end()), der::octetString(filled(200)));
}

TEST(Der, RefusesWhatItCannotEncodeOrRead) {
    // Refused identifiers: a single arc, an empty arc, a non-numeric arc, and a first arc above 2.
    EXPECT_THROW(der::objectIdentifier("1"), std::invalid_argument);
    EXPECT_THROW(der::objectIdentifier("1.2..3"), std::invalid_argument);
    EXPECT_THROW(der::objectIdentifier("1.x"), std::invalid_argument);
    EXPECT_THROW(der::objectIdentifier("3.1"), std::invalid_argument);
    // Refused reads: a length promising three bytes with one present, and a byte left over after
    // the one value.
    EXPECT_THROW(der::contentsOf(Bytes{0x04, 0x03, 0x01}), std::invalid_argument);
    EXPECT_THROW(der::contentsOf(Bytes{0x04, 0x01, 0x01, 0x02}), std::invalid_argument);
    // A time in that year is expected to be refused rather than encoded.
    EXPECT_THROW(der::utcTime(std::chrono::sys_days(std::chrono::year(2050) / 1 / 1)), std::invalid_argument);
}

}  // namespace
