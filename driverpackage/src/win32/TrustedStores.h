// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The computer's certificate stores that make Windows accept a driver package signed by a certificate:
// Trusted Root Certification Authorities (the signature chains to it) and Trusted Publishers (installed
// without asking).
namespace driverpackage {

// Adds the certificate (its DER encoding: the certificate alone, no key) to both stores of the local
// computer. Throws StepFailure; a store that took it before the failure gives it back.
void trustCertificate(std::span<const std::uint8_t> certificate);

// Removes the certificate with this SHA-1 thumbprint from both stores (where it is). The stores that
// refused, by name; empty when none did.
std::vector<std::string> distrustCertificate(std::span<const std::uint8_t> thumbprint);

}  // namespace driverpackage
