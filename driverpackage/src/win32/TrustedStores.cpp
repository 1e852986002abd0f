// SPDX-License-Identifier: MIT
#include "TrustedStores.h"

#include <windows.h>
// The CryptoAPI after windows.h, which it needs.
#include <wincrypt.h>

#include <memory>

#include "SystemText.h"

namespace driverpackage {
namespace {

struct Store {
    const wchar_t* name;
    const char* shownAs;
};
constexpr Store kStores[] = {{L"Root", "Trusted Root Certification Authorities"},
                             {L"TrustedPublisher", "Trusted Publishers"}};

struct StoreCloser {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using OpenStore = std::unique_ptr<void, StoreCloser>;

// The store's registry part, where the computer keeps the certificates that programs add: Wine 8 deletes a
// certificate from there but not through the system store that gathers the store's parts.
OpenStore openStore(const Store& store) {
    return OpenStore(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, store.name));
}

PCCERT_CONTEXT findIn(HCERTSTORE store, std::span<const std::uint8_t> thumbprint) {
    CRYPT_HASH_BLOB hash{static_cast<DWORD>(thumbprint.size()), const_cast<BYTE*>(thumbprint.data())};
    return CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
}

// Removes the certificate from one store; true when the store, opened again, no longer has it.
bool removeFrom(const Store& store, std::span<const std::uint8_t> thumbprint) {
    {
        const OpenStore opened = openStore(store);
        if (!opened) {
            return false;
        }
        if (PCCERT_CONTEXT found = findIn(opened.get(), thumbprint)) {
            // Deleting frees the context, also when it fails.
            CertDeleteCertificateFromStore(found);
        }
    }
    const OpenStore reopened = openStore(store);
    PCCERT_CONTEXT left = reopened ? findIn(reopened.get(), thumbprint) : nullptr;
    if (left != nullptr) {
        CertFreeCertificateContext(left);
    }
    return reopened && left == nullptr;
}

}  // namespace

void trustCertificate(std::span<const std::uint8_t> certificate) {
    std::vector<std::uint8_t> thumbprint(20);
    DWORD size = static_cast<DWORD>(thumbprint.size());
    CryptHashCertificate(0, CALG_SHA1, 0, certificate.data(), static_cast<DWORD>(certificate.size()),
                         thumbprint.data(), &size);
    for (std::size_t i = 0; i < std::size(kStores); ++i) {
        const OpenStore opened = openStore(kStores[i]);
        // The encoded certificate, not a context of it: a context would carry the name of its key container
        // into the store.
        if (!opened || !CertAddEncodedCertificateToStore(opened.get(), X509_ASN_ENCODING, certificate.data(),
                                                         static_cast<DWORD>(certificate.size()),
                                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
            const StepFailure failed{"trusted stores",
                                     std::string("the certificate cannot be added to the computer's ") +
                                         kStores[i].shownAs + " store: " + systemErrorText(GetLastError()),
                                     "run the command as administrator"};
            for (std::size_t added = 0; added < i; ++added) {
                removeFrom(kStores[added], thumbprint);
            }
            throw failed;
        }
    }
}

std::vector<std::string> distrustCertificate(std::span<const std::uint8_t> thumbprint) {
    std::vector<std::string> refused;
    for (const Store& store : kStores) {
        if (!removeFrom(store, thumbprint)) {
            refused.emplace_back(store.shownAs);
        }
    }
    return refused;
}

}  // namespace driverpackage
