// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>
// The CryptoAPI after windows.h, which it needs.
#include <wincrypt.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driverpackage/Catalog.h"

// The system's own cryptography (CryptoAPI, RSA and AES provider): nothing to install.
namespace driverpackage {

// The hash of `data` with this algorithm (CALG_SHA1, CALG_SHA_256); throws StepFailure.
std::vector<std::uint8_t> systemHash(ALG_ID algorithm, std::span<const std::uint8_t> data);
// Random bytes from the system.
std::vector<std::uint8_t> systemRandom(std::size_t count);

// A self-signed certificate for code signing whose private key lives only until destroyKey (or the
// object's end): made on this computer, for one catalog. The key cannot be exported.
class SigningCertificate {
  public:
    // `subject` as an X.500 name ("CN=..."). Throws StepFailure.
    explicit SigningCertificate(const std::wstring& subject);
    SigningCertificate(const SigningCertificate&) = delete;
    SigningCertificate& operator=(const SigningCertificate&) = delete;

    SignerIdentity identity() const;
    // The certificate's SHA-1 thumbprint, by which the stores know it.
    std::vector<std::uint8_t> thumbprint() const;
    // An RSA signature (PKCS #1 v1.5) of the SHA-256 hash of `data`, big-endian. Throws StepFailure.
    std::vector<std::uint8_t> sign(std::span<const std::uint8_t> data) const;
    // Deletes the key container with the private key, and checks that the system no longer has it.
    // Throws StepFailure when it cannot.
    void destroyKey();

  private:
    // The key container: made with a new RSA key, and deleted with it at the latest when it goes.
    class KeyContainer {
      public:
        KeyContainer();
        ~KeyContainer();
        KeyContainer(const KeyContainer&) = delete;
        KeyContainer& operator=(const KeyContainer&) = delete;

        HCRYPTPROV provider() const { return provider_; }
        void destroy();

      private:
        void release();

        std::wstring name_;
        HCRYPTPROV provider_ = 0;
        HCRYPTKEY key_ = 0;
    };
    struct CertificateFree {
        void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
    };

    KeyContainer key_;
    std::unique_ptr<const CERT_CONTEXT, CertificateFree> certificate_;
};

}  // namespace driverpackage
