// SPDX-License-Identifier: MIT
#include "SystemCrypto.h"

#include <algorithm>
#include <memory>

#include "SystemText.h"

namespace driverpackage {
namespace {

// Wraps CryptoAPI for hashing, random bytes and a short-lived code-signing identity. The free
// functions acquire a verify-only context for each call. SigningCertificate first builds its
// KeyContainer member, which creates a newly named container holding a new 2048-bit signature key,
// and then self-signs a certificate with that key. sign hashes and signs through the same
// container until destroyKey deletes it. Failures are thrown as StepFailure, most of them with the
// system's last-error text.
constexpr char kStep[] = "certificate";
// RSA keys of 2048 bits: the length goes into the upper half of CryptGenKey's flags.
constexpr DWORD kKeyBits = 2048;
// The certificate outlives the driver's installation by far: without its key it signs nothing more, and
// Windows checks the catalog against it whenever it installs the package on a loader.
constexpr WORD kValidYears = 20;

// Reads GetLastError at the moment it is called, so the text describes whichever system call
// failed last before it.
StepFailure failure(const std::string& what) {
    return {kStep, what + ": " + systemErrorText(GetLastError()),
            "run the command again; if it fails again, the system's cryptography is not available to this "
            "account"};
}

// unique_ptr needs a pointer, so the handle lives in a heap cell; the deleter releases the context
// and then frees that cell.
struct ProviderReleaser {
    void operator()(HCRYPTPROV* provider) const {
        CryptReleaseContext(*provider, 0);
        delete provider;
    }
};
using Provider = std::unique_ptr<HCRYPTPROV, ProviderReleaser>;

Provider verifyingProvider() {
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT opens the provider without any key container, which is enough to hash
    // and draw random bytes.
    if (!CryptAcquireContextW(&provider, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        throw failure("the system's cryptographic provider does not start");
    }
    return Provider(new HCRYPTPROV(provider));
}

// With keep null, returns the hash value and destroys the hash. With keep set, hands the live hash
// object to the caller, who must destroy it, and returns an empty vector; sign needs this because
// CryptSignHashW signs the hash object itself.
std::vector<std::uint8_t> hashWith(HCRYPTPROV provider, ALG_ID algorithm, std::span<const std::uint8_t> data,
                                   HCRYPTHASH* keep) {
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(provider, algorithm, 0, 0, &hash)) {
        throw failure("the system cannot hash");
    }
    if (!CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0)) {
        CryptDestroyHash(hash);
        throw failure("the system cannot hash");
    }
    if (keep != nullptr) {
        *keep = hash;
        return {};
    }
    DWORD size = 0;
    DWORD sizeOfSize = sizeof size;
    // First asks for the value's length in bytes, for example 32 for SHA-256, then reads the value
    // into a buffer of that size.
    CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeOfSize, 0);
    std::vector<std::uint8_t> value(size);
    const BOOL got = CryptGetHashParam(hash, HP_HASHVAL, value.data(), &size, 0);
    CryptDestroyHash(hash);
    if (!got) {
        throw failure("the system cannot hash");
    }
    return value;
}

std::vector<std::uint8_t> encodedName(const std::wstring& subject) {
    DWORD size = 0;
    // The first call only reports the encoded size. The second fills the buffer and may report a
    // smaller size, which the resize keeps.
    if (!CertStrToNameW(X509_ASN_ENCODING, subject.c_str(), CERT_X500_NAME_STR, nullptr, nullptr, &size,
                        nullptr)) {
        throw failure("the certificate's subject cannot be encoded");
    }
    std::vector<std::uint8_t> name(size);
    if (!CertStrToNameW(X509_ASN_ENCODING, subject.c_str(), CERT_X500_NAME_STR, nullptr, name.data(), &size,
                        nullptr)) {
        throw failure("the certificate's subject cannot be encoded");
    }
    name.resize(size);
    return name;
}

// The extension that limits the certificate to code signing.
std::vector<std::uint8_t> codeSigningUse() {
    // Copied into writable arrays because the CryptoAPI structures take non-const char pointers;
    // the same holds for the object identifiers in the constructor.
    char codeSigning[] = szOID_PKIX_KP_CODE_SIGNING;
    char* usages[] = {codeSigning};
    CERT_ENHKEY_USAGE usage{1, usages};
    DWORD size = 0;
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usage, 0, nullptr, nullptr,
                             &size)) {
        throw failure("the certificate's use cannot be encoded");
    }
    std::vector<std::uint8_t> encoded(size);
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usage, 0, nullptr, encoded.data(),
                             &size)) {
        throw failure("the certificate's use cannot be encoded");
    }
    encoded.resize(size);
    return encoded;
}

// Converts to FILETIME's count of 100-nanosecond ticks, adds days × 864,000,000,000 and converts
// back; negative days move the time earlier.
SYSTEMTIME shiftedBy(const SYSTEMTIME& time, LONGLONG days) {
    FILETIME file{};
    SystemTimeToFileTime(&time, &file);
    ULARGE_INTEGER value{};
    value.LowPart = file.dwLowDateTime;
    value.HighPart = file.dwHighDateTime;
    constexpr LONGLONG kTicksPerDay = 24LL * 60 * 60 * 10'000'000;
    value.QuadPart = static_cast<ULONGLONG>(static_cast<LONGLONG>(value.QuadPart) + days * kTicksPerDay);
    file.dwLowDateTime = value.LowPart;
    file.dwHighDateTime = value.HighPart;
    SYSTEMTIME shifted{};
    FileTimeToSystemTime(&file, &shifted);
    return shifted;
}

}  // namespace

std::vector<std::uint8_t> systemHash(ALG_ID algorithm, std::span<const std::uint8_t> data) {
    const Provider provider = verifyingProvider();
    return hashWith(*provider, algorithm, data, nullptr);
}

std::vector<std::uint8_t> systemRandom(std::size_t count) {
    const Provider provider = verifyingProvider();
    std::vector<std::uint8_t> bytes(count);
    if (!CryptGenRandom(*provider, static_cast<DWORD>(bytes.size()), bytes.data())) {
        throw failure("the system gives no random numbers");
    }
    return bytes;
}

SigningCertificate::KeyContainer::KeyContainer() {
    // A container of its own, never used before.
    name_ = L"Vondrel driver signing " + wideOf(memberTag(systemRandom(16)));
    // CRYPT_NEWKEYSET fails when a container of that name already exists, so an existing container
    // is never taken over.
    if (!CryptAcquireContextW(&provider_, name_.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                              CRYPT_NEWKEYSET)) {
        name_.clear();
        throw failure("no key container can be made");
    }
    // Made explicitly: the provider's default signature key would be shorter.
    if (!CryptGenKey(provider_, AT_SIGNATURE, kKeyBits << 16, &key_)) {
        // The failure is built before destroy() so that its text carries CryptGenKey's error.
        // destroy runs here by hand because no destructor runs for an object whose constructor
        // throws.
        const StepFailure failed = failure("no RSA key can be made");
        try {
            destroy();
        } catch (const StepFailure&) {
            // The first failure is the one to tell.
        }
        throw failed;
    }
}

SigningCertificate::KeyContainer::~KeyContainer() {
    try {
        destroy();
    } catch (const StepFailure&) {
        // Only on the way out of another failure: the caller's own destroy() reports this one.
    }
}

// Closes the key before the context it belongs to and zeroes both, so a second call does nothing.
void SigningCertificate::KeyContainer::release() {
    if (key_ != 0) {
        CryptDestroyKey(key_);
        key_ = 0;
    }
    if (provider_ != 0) {
        CryptReleaseContext(provider_, 0);
        provider_ = 0;
    }
}

// Once name_ is cleared, later calls only release handles. If either check below fails, the name
// stays set, so a later call such as the destructor's tries the deletion again.
void SigningCertificate::KeyContainer::destroy() {
    release();
    if (name_.empty()) {
        return;
    }
    HCRYPTPROV deleted = 0;
    if (!CryptAcquireContextW(&deleted, name_.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                              CRYPT_DELETEKEYSET)) {
        throw failure("the private key cannot be destroyed");
    }
    HCRYPTPROV reopened = 0;
    // The container has just been deleted, so opening it again must fail; success means the key
    // survived.
    if (CryptAcquireContextW(&reopened, name_.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES, 0)) {
        CryptReleaseContext(reopened, 0);
        throw StepFailure{kStep, "the private key is still there after it was deleted",
                          "run 'vondrel-cli driver uninstall' as administrator"};
    }
    name_.clear();
}

// Members are built before this body runs, so key_ already holds the container and key here, and
// if this body throws, key_'s destructor deletes them.
SigningCertificate::SigningCertificate(const std::wstring& subject) {
    std::vector<std::uint8_t> name = encodedName(subject);
    CERT_NAME_BLOB subjectBlob{static_cast<DWORD>(name.size()), name.data()};
    char signatureOid[] = szOID_RSA_SHA256RSA;
    CRYPT_ALGORITHM_IDENTIFIER signatureAlgorithm{signatureOid, {}};
    std::vector<std::uint8_t> use = codeSigningUse();
    char useOid[] = szOID_ENHANCED_KEY_USAGE;
    CERT_EXTENSION extension{useOid, FALSE, {static_cast<DWORD>(use.size()), use.data()}};
    CERT_EXTENSIONS extensions{1, &extension};
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // From a day back, for a clock that is a little behind.
    SYSTEMTIME start = shiftedBy(now, -1);
    // 20 years are counted as 365 × 20 + 20 / 4 = 7305 days, one leap day for every four years,
    // from a start one day before now.
    SYSTEMTIME end = shiftedBy(start, 365LL * kValidYears + kValidYears / 4);
    // Signs with the key in the container behind key_.provider().
    certificate_.reset(CertCreateSelfSignCertificate(key_.provider(), &subjectBlob, 0, nullptr,
                                                     &signatureAlgorithm, &start, &end, &extensions));
    if (!certificate_) {
        throw failure("the certificate cannot be made");
    }
}

SignerIdentity SigningCertificate::identity() const {
    const CERT_INFO& info = *certificate_->pCertInfo;
    SignerIdentity identity;
    identity.certificate.assign(certificate_->pbCertEncoded,
                                certificate_->pbCertEncoded + certificate_->cbCertEncoded);
    identity.issuer.assign(info.Issuer.pbData, info.Issuer.pbData + info.Issuer.cbData);
    // CryptoAPI keeps the serial number's octets little-endian.
    identity.serialNumber.assign(info.SerialNumber.pbData,
                                 info.SerialNumber.pbData + info.SerialNumber.cbData);
    std::ranges::reverse(identity.serialNumber);
    return identity;
}

std::vector<std::uint8_t> SigningCertificate::thumbprint() const {
    // A SHA-1 thumbprint is 20 bytes; the property call reports how many it wrote, and the resize
    // keeps that many.
    std::vector<std::uint8_t> hash(20);
    DWORD size = static_cast<DWORD>(hash.size());
    if (!CertGetCertificateContextProperty(certificate_.get(), CERT_SHA1_HASH_PROP_ID, hash.data(), &size)) {
        throw failure("the certificate's thumbprint cannot be read");
    }
    hash.resize(size);
    return hash;
}

std::vector<std::uint8_t> SigningCertificate::sign(std::span<const std::uint8_t> data) const {
    // destroyKey zeroes the provider, so this check stops any signing after the key is gone. The
    // hash is made on that same provider because CryptSignHashW signs with the key of the hash's
    // provider.
    if (key_.provider() == 0) {
        throw StepFailure{kStep, "the signing key is already destroyed", "run the command again"};
    }
    HCRYPTHASH hash = 0;
    hashWith(key_.provider(), CALG_SHA_256, data, &hash);
    DWORD size = 0;
    // The first call reports the signature's size, for example 256 bytes for a 2048-bit key, and
    // the second writes it.
    if (!CryptSignHashW(hash, AT_SIGNATURE, nullptr, 0, nullptr, &size)) {
        CryptDestroyHash(hash);
        throw failure("the catalog cannot be signed");
    }
    std::vector<std::uint8_t> signature(size);
    const BOOL signedIt = CryptSignHashW(hash, AT_SIGNATURE, nullptr, 0, signature.data(), &size);
    CryptDestroyHash(hash);
    if (!signedIt) {
        throw failure("the catalog cannot be signed");
    }
    signature.resize(size);
    // CryptoAPI gives the signature little-endian; PKCS #7 carries it big-endian.
    std::ranges::reverse(signature);
    return signature;
}

void SigningCertificate::destroyKey() {
    key_.destroy();
}

}  // namespace driverpackage
