// SPDX-License-Identifier: MIT
#include "driverpackage/Catalog.h"

#include <stdexcept>

namespace driverpackage {
namespace {

// PKCS #7 and PKCS #9.
constexpr char kSignedData[] = "1.2.840.113549.1.7.2";
constexpr char kContentType[] = "1.2.840.113549.1.9.3";
constexpr char kMessageDigest[] = "1.2.840.113549.1.9.4";
constexpr char kRsaEncryption[] = "1.2.840.113549.1.1.1";
constexpr char kSha256[] = "2.16.840.1.101.3.4.2.1";
constexpr char kSha1[] = "1.3.14.3.2.26";
// Microsoft's certificate trust lists and catalogs.
constexpr char kTrustList[] = "1.3.6.1.4.1.311.10.1";        // szOID_CTL
constexpr char kCatalogList[] = "1.3.6.1.4.1.311.12.1.1";    // szOID_CATALOG_LIST
constexpr char kCatalogMember[] = "1.3.6.1.4.1.311.12.1.2";  // szOID_CATALOG_LIST_MEMBER
constexpr char kNameValue[] = "1.3.6.1.4.1.311.12.2.1";      // CAT_NAMEVALUE_OBJID
constexpr char kMemberInfo[] = "1.3.6.1.4.1.311.12.2.2";     // CAT_MEMBERINFO_OBJID
constexpr char kIndirectData[] = "1.3.6.1.4.1.311.2.1.4";    // SPC_INDIRECT_DATA_OBJID
constexpr char kFlatFileData[] = "1.3.6.1.4.1.311.2.1.25";   // SPC_CAB_DATA_OBJID, as for any flat file
// The subject interface package that hashes a file as a whole (an INF file among them).
constexpr char kFlatFileSubject[] = "{DE351A42-8E59-11D0-8C47-00C04FC295EE}";
// The member information's certificate version that the system writes.
constexpr std::uint64_t kMemberCertificateVersion = 0x200;
// A name-value attribute: authenticated, its name and its value plain text.
constexpr std::uint64_t kNameValueFlags = 0x10010001;
// The file name that a link no longer names, as the system writes it in place of one.
constexpr char kObsoleteLink[] = "<<<Obsolete>>>";

der::Bytes algorithm(const char* oid) {
    return der::sequence({der::objectIdentifier(oid), der::null()});
}

der::Bytes attribute(const char* oid, der::Bytes value) {
    return der::sequence({der::objectIdentifier(oid), der::setOf({std::move(value)})});
}

der::Bytes nameValue(std::string_view name, std::string_view value) {
    return attribute(kNameValue, der::sequence({der::bmpString(name), der::integer(kNameValueFlags),
                                                der::octetString(der::utf16LittleEndian(value, true))}));
}

// SpcIndirectDataContent: a flat file's data, whose link names no file, and its SHA-1 digest.
der::Bytes indirectData(std::span<const std::uint8_t> sha1) {
    // SpcLink's file [2] EXPLICIT SpcString, whose Unicode choice is [0] IMPLICIT BMPString.
    const der::Bytes name = der::bmpString(kObsoleteLink);
    const der::Bytes noFile =
        der::contextSpecific(2, der::contextSpecific(0, der::contentsOf(name), false), true);
    return der::sequence({der::sequence({der::objectIdentifier(kFlatFileData), noFile}),
                          der::sequence({algorithm(kSha1), der::octetString(sha1)})});
}

der::Bytes member(const CatalogMember& file) {
    if (file.sha1.size() != 20) {
        throw std::invalid_argument("catalog: a member's hash must be SHA-1 (20 bytes)");
    }
    const der::Bytes memberInfo =
        der::sequence({der::bmpString(kFlatFileSubject), der::integer(kMemberCertificateVersion)});
    return der::sequence({der::octetString(der::utf16LittleEndian(memberTag(file.sha1), true)),
                          der::setOf({nameValue("File", file.fileName), nameValue("OSAttr", kWindowsVersions),
                                      attribute(kMemberInfo, memberInfo),
                                      attribute(kIndirectData, indirectData(file.sha1))})});
}

}  // namespace

std::string memberTag(std::span<const std::uint8_t> hash) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string tag;
    for (std::uint8_t byte : hash) {
        tag.push_back(kDigits[byte >> 4]);
        tag.push_back(kDigits[byte & 0x0F]);
    }
    return tag;
}

der::Bytes catalogContent(const std::vector<CatalogMember>& members,
                          std::span<const std::uint8_t, 16> identifier,
                          std::chrono::system_clock::time_point made) {
    std::vector<der::Bytes> subjects;
    for (const CatalogMember& file : members) {
        subjects.push_back(member(file));
    }
    // CertificateTrustList: usage, identifier, this update, the members' kind, the members.
    return der::sequence({der::sequence({der::objectIdentifier(kCatalogList)}), der::octetString(identifier),
                          der::utcTime(made), algorithm(kCatalogMember), der::sequence(subjects)});
}

std::span<const std::uint8_t> digestedPartOf(const der::Bytes& content) {
    return der::contentsOf(content);
}

der::Bytes signedAttributes(std::span<const std::uint8_t> contentSha256) {
    return der::setOf({attribute(kContentType, der::objectIdentifier(kTrustList)),
                       attribute(kMessageDigest, der::octetString(contentSha256))});
}

der::Bytes signedCatalog(const der::Bytes& content, const der::Bytes& attributes,
                         std::span<const std::uint8_t> signature, const SignerIdentity& signer) {
    // In the signer information the attributes are [0] IMPLICIT: the SET's contents under that tag.
    const der::Bytes signerInfo = der::sequence(
        {der::integer(1), der::sequence({signer.issuer, der::integerOfOctets(signer.serialNumber)}),
         algorithm(kSha256), der::contextSpecific(0, der::contentsOf(attributes), true),
         algorithm(kRsaEncryption), der::octetString(signature)});
    const der::Bytes signedData = der::sequence(
        {der::integer(1), der::setOf({algorithm(kSha256)}),
         der::sequence({der::objectIdentifier(kTrustList), der::contextSpecific(0, content, true)}),
         der::contextSpecific(0, signer.certificate, true), der::setOf({signerInfo})});
    return der::sequence({der::objectIdentifier(kSignedData), der::contextSpecific(0, signedData, true)});
}

}  // namespace driverpackage
