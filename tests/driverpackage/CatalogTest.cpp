// SPDX-License-Identifier: MIT
// The catalog's layout: the member of the INF file by its hash, the signed attributes over the content's
// digest, and the SignedData around them. (That Windows' CryptoAPI signs it so that it verifies is
// checked with osslsigncode on what the driver step made under Wine.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "driverpackage/Catalog.h"

namespace {

using der::Bytes;

bool holds(const Bytes& whole, const Bytes& part) {
    return std::ranges::search(whole, part).begin() != whole.end();
}

Bytes sha1OfInf() {
    Bytes hash(20);
    for (std::size_t i = 0; i < hash.size(); ++i) {
        hash[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    return hash;
}

const std::array<std::uint8_t, 16> kIdentifier{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const auto kMade = std::chrono::sys_days(std::chrono::year(2026) / 3 / 9);

TEST(Catalog, TagsTheMemberWithItsHashInUpperCaseHexadecimal) {
    EXPECT_EQ(driverpackage::memberTag(Bytes{0x00, 0xAB, 0x3f}), "00AB3F");
}

TEST(Catalog, ContentListsTheInfByItsSha1HashAndItsWindowsVersions) {
    const Bytes content = driverpackage::catalogContent({{"x.inf", sha1OfInf()}}, kIdentifier, kMade);
    // The tag: the hash's text as a NUL-terminated UTF-16 string in an OCTET STRING of 82 bytes.
    Bytes tag{0x04, 82};
    const Bytes text = der::utf16LittleEndian(driverpackage::memberTag(sha1OfInf()), true);
    tag.insert(tag.end(), text.begin(), text.end());
    EXPECT_TRUE(holds(content, tag));
    // The hash as SHA-1 indirect data.
    Bytes digest = der::sequence({der::sequence({der::objectIdentifier("1.3.14.3.2.26"), der::null()}),
                                  der::octetString(sha1OfInf())});
    EXPECT_TRUE(holds(content, digest));
    EXPECT_TRUE(holds(content, der::octetString(der::utf16LittleEndian("x.inf", true))));
    EXPECT_TRUE(
        holds(content, der::octetString(der::utf16LittleEndian(driverpackage::kWindowsVersions, true))));
    EXPECT_TRUE(holds(content, der::octetString(kIdentifier)));
    // A catalog whose members are of the version 1 kind.
    EXPECT_TRUE(
        holds(content, der::sequence({der::objectIdentifier("1.3.6.1.4.1.311.12.1.2"), der::null()})));
    EXPECT_THROW(driverpackage::catalogContent({{"x.inf", Bytes(32)}}, kIdentifier, kMade),
                 std::invalid_argument);
}

TEST(Catalog, DigestCoversTheContentWithoutItsOwnTagAndLength) {
    const Bytes content = driverpackage::catalogContent({{"x.inf", sha1OfInf()}}, kIdentifier, kMade);
    const auto part = driverpackage::digestedPartOf(content);
    ASSERT_EQ(content.at(0), 0x30);
    const std::size_t header = content.at(1) < 0x80 ? 2 : 2 + (content.at(1) & 0x7F);
    EXPECT_EQ(Bytes(part.begin(), part.end()),
              Bytes(content.begin() + static_cast<std::ptrdiff_t>(header), content.end()));
}

TEST(Catalog, SignedCatalogCarriesTheContentTheCertificateAndTheSignature) {
    const Bytes content = driverpackage::catalogContent({{"x.inf", sha1OfInf()}}, kIdentifier, kMade);
    const Bytes digest(32, 0x5A);
    const Bytes attributes = driverpackage::signedAttributes(digest);
    EXPECT_EQ(attributes.front(), 0x31);  // the SET OF that the signature is made over
    EXPECT_TRUE(holds(attributes, der::octetString(digest)));
    const driverpackage::SignerIdentity signer{
        der::sequence({der::null()}), der::sequence({der::integer(std::uint64_t{7})}), Bytes{0x80, 0x01}};
    const Bytes signature(256, 0x33);
    const Bytes catalog = driverpackage::signedCatalog(content, attributes, signature, signer);
    EXPECT_EQ(catalog.front(), 0x30);
    EXPECT_EQ(der::contentsOf(catalog).size() + 4, catalog.size());  // one value, a length of two bytes
    EXPECT_TRUE(holds(catalog, content));
    EXPECT_TRUE(holds(catalog, der::octetString(signature)));
    // The serial number as the certificate has it, negative or not.
    EXPECT_TRUE(holds(catalog, der::sequence({signer.issuer, Bytes{0x02, 0x02, 0x80, 0x01}})));
    // The attributes under [0] IMPLICIT in the signer's information.
    Bytes implicitAttributes = attributes;
    implicitAttributes.front() = 0xA0;
    EXPECT_TRUE(holds(catalog, implicitAttributes));
}

}  // namespace
