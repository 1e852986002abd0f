// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driverpackage/Der.h"

// The catalog (.cat) of a driver package: a PKCS #7 SignedData whose content is a certificate trust list
// of the package's files by their hashes, signed by a certificate that the computer trusts.
//
// Its form is a version 1 catalog, the one that Microsoft's documentation of catalogs specifies in full
// and that every Windows from 7 to 11 reads: each member is tagged with the file's SHA-1 hash as an
// upper-case hexadecimal text (MakeCat's <HASH> tag, kept as a NUL-terminated UTF-16 string), names the
// flat-file subject interface package in its member information, and carries the hash (SHA-1) as
// indirect data, with the file's name and the Windows versions it is for (OSAttr) as name-value
// attributes. The signature itself is RSA with SHA-256. Signing needs the system's key, so it is split:
// catalogContent, then signedAttributes over its digest, then the system's signature of those, then
// signedCatalog.
namespace driverpackage {

// One file of the package.
struct CatalogMember {
    std::string fileName;            // "vondrel-dfu-winusb.inf"
    std::vector<std::uint8_t> sha1;  // the SHA-1 hash of the whole file (20 bytes)
};

// What the signer's certificate says of itself, as a signature names it.
struct SignerIdentity {
    std::vector<std::uint8_t> certificate;   // the certificate's DER encoding
    std::vector<std::uint8_t> issuer;        // the DER encoding of its issuer's name
    std::vector<std::uint8_t> serialNumber;  // its INTEGER's contents, as the certificate has them
};

// The Windows versions that the catalog's members are for: Windows 7 (6.1) to Windows 11 (which reports
// 10.0), for Windows NT (platform 2).
inline constexpr char kWindowsVersions[] = "2:6.1,2:6.2,2:6.3,2:10.0";

// The tag of a member whose file has this hash: the hash in upper-case hexadecimal.
std::string memberTag(std::span<const std::uint8_t> hash);

// The certificate trust list (the catalog's content), made at `made`, with an identifier that is unique
// to this catalog.
der::Bytes catalogContent(const std::vector<CatalogMember>& members,
                          std::span<const std::uint8_t, 16> identifier,
                          std::chrono::system_clock::time_point made);

// The digest that the signature covers is of the content's contents octets: the trust list without its
// own tag and length, as PKCS #7 defines the digest of content other than plain data.
std::span<const std::uint8_t> digestedPartOf(const der::Bytes& content);

// The signed attributes (content type: trust list; message digest: `contentSha256`), as the SET OF that
// the signature is made over.
der::Bytes signedAttributes(std::span<const std::uint8_t> contentSha256);

// The whole catalog file: the content, the signer's certificate, and one signer whose signature
// (RSA, SHA-256, big-endian) is over `attributes`.
der::Bytes signedCatalog(const der::Bytes& content, const der::Bytes& attributes,
                         std::span<const std::uint8_t> signature, const SignerIdentity& signer);

}  // namespace driverpackage
