// SPDX-License-Identifier: MIT
#include "driverpackage/DriverInstall.h"

#include <windows.h>
// After windows.h, which they need.
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

#include "PackagePlace.h"
#include "Pnputil.h"
#include "SystemCrypto.h"
#include "SystemText.h"
#include "TrustedStores.h"
#include "driverpackage/Catalog.h"

namespace driverpackage {
namespace {

// The fix shared by install and uninstall when the process lacks administrator rights.
const std::string kAsAdministrator =
    "open a Command Prompt as administrator (right-click it, Run as administrator) and run the command there";

bool reportUnlessAdministrator(const StepReport& report) {
    // Both entry points check this first, before any record, file or store is touched, so
    // NotAdministrator means nothing changed.
    if (IsUserAnAdmin()) {
        return false;
    }
    report({"administrator", false,
            "binding drivers and trusting a certificate for the whole computer needs an administrator",
            kAsAdministrator});
    return true;
}

// The INF text is ASCII, so these bytes are both what is written to disk and what the catalog
// hashes.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Reads two hex digits at a time, the inverse of memberTag's thumbprint text: "0AFF" gives
    // 0x0A 0xFF.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // The check comes after close, so a file that failed to open, write or flush ends in
    // StepFailure in every case.
    if (!file) {
        throw StepFailure{"package folder", utf8Of(path.wstring()) + " cannot be written",
                          "check that the disk has space, then run the command again"};
    }
}

// "CN=Vondrel driver signing on PC-0042": the subject of the certificate made on this computer.
std::wstring certificateSubject() {
    std::wstring computer(MAX_COMPUTERNAME_LENGTH + 1, L'\0');
    DWORD size = static_cast<DWORD>(computer.size());
    // On success the size comes back without the NUL and trims the buffer; on failure the name is
    // empty and the fallback text is used.
    computer.resize(GetComputerNameW(computer.data(), &size) ? size : 0);
    // In quotes: a computer's name may hold characters that an X.500 name would read otherwise.
    std::erase(computer, L'"');
    return L"CN=\"Vondrel driver signing on " +
           (computer.empty() ? std::wstring(L"this computer") : computer) + L"\"";
}

std::string namesOf(const std::vector<HardwareId>& ids, const char* separator) {
    std::string names;
    for (const HardwareId& id : ids) {
        // The separator goes between names only: ", " for the report, and " " for the record,
        // which withEarlier splits again on whitespace.
        names += (names.empty() ? "" : separator) + id.text;
    }
    return names;
}

// The IDs to name: these and those of an earlier package (which is replaced), each once.
std::vector<HardwareId> withEarlier(std::vector<HardwareId> ids,
                                    const std::optional<InstalledRecord>& earlier) {
    if (earlier) {
        std::istringstream words(earlier->hardwareIds);
        for (std::string id; words >> id;) {
            ids.push_back({id});
        }
    }
    // For example, a request for A with an earlier record of "A B" yields A, B.
    std::ranges::sort(ids);
    ids.erase(std::ranges::unique(ids).begin(), ids.end());
    return ids;
}

// Whether the driver store still holds this package (its INF under the system's INF folder).
bool inDriverStore(const std::string& publishedName) {
    std::wstring windows(MAX_PATH, L'\0');
    windows.resize(GetWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size())));
    return std::filesystem::exists(std::filesystem::path(windows) / L"INF" / wideOf(publishedName));
}

// Removes what the record names: the package from the driver store, the certificate from the stores, the
// package folder, then the record. Stops at a step that fails, keeping the record for another try.
bool removeInstalled(const InstalledRecord& record, const StepReport& report) {
    if (!record.publishedName.empty()) {
        // The stored name must read back unchanged through publishedNameIn, the parser of
        // pnputil's output, before pnputil is asked to delete it.
        if (publishedNameIn(record.publishedName) != record.publishedName) {
            report(
                {"driver", false,
                 "the registry's record names no driver package: '" + record.publishedName + "'",
                 "remove the key HKEY_LOCAL_MACHINE\\SOFTWARE\\Vondrel\\Driver and run the command again"});
            return false;
        }
        // A package already gone from the store skips pnputil and still counts as removed.
        if (inDriverStore(record.publishedName)) {
            const PnputilRun run = deleteDriver(record.publishedName);
            if (!run.started || run.exitCode != 0) {
                report(
                    {"driver", false,
                     "the driver package " + record.publishedName + " was not removed (pnputil: " +
                         (run.started ? std::to_string(run.exitCode) + ") " + run.output : run.failure + ")"),
                     "unplug the loaders that use it, then run the command again as administrator"});
                return false;
            }
        }
        report({"driver", true, "the driver package " + record.publishedName + " is removed", ""});
    }
    if (!record.thumbprint.empty()) {
        // distrustCertificate answers with the stores that kept the certificate; any one of them
        // stops the removal.
        const std::vector<std::string> refused = distrustCertificate(fromHex(record.thumbprint));
        if (!refused.empty()) {
            report({"trusted stores", false,
                    "the certificate " + record.thumbprint + " stays in the " + refused.front() + " store",
                    "run the command again as administrator"});
            return false;
        }
        report(
            {"trusted stores", true, "the certificate " + record.thumbprint + " is no longer trusted", ""});
    }
    // The folder goes after the driver and certificate steps, and the record is removed only once
    // all of them succeed, so a failed step leaves the record for a retry.
    if (!removePackageFolder()) {
        report({"package folder", false, utf8Of(packageFolder().wstring()) + " cannot be removed",
                "close the programs that have a file of it open, then run the command again"});
        return false;
    }
    removeRecord();
    return true;
}

// The last step: the package into the driver store and onto the loaders. Its published name.
std::string addPackage(const std::filesystem::path& inf, const StepReport& report) {
    const PnputilRun run = addAndInstallDriver(inf);
    const std::string retry =
        "run as administrator: pnputil /add-driver \"" + utf8Of(inf.wstring()) + "\" /install";
    if (!run.started) {
        throw StepFailure{"driver", "pnputil cannot be run: " + run.failure, retry};
    }
    // packageAdded decides which exit codes mean the package is in the store; the message below
    // then tells 0, 3010 and any other code apart.
    if (!packageAdded(run.exitCode)) {
        throw StepFailure{"driver",
                          "pnputil refused the package (" + std::to_string(run.exitCode) + "): " + run.output,
                          "see pnputil's message; then run the command again"};
    }
    // The published name goes into the record; without it an uninstall could not delete the
    // package.
    const std::optional<std::string> publishedName = publishedNameIn(run.output);
    if (!publishedName) {
        throw StepFailure{"driver",
                          "pnputil added the package but did not say under which name: " + run.output, retry};
    }
    const char* effect = run.exitCode == 0 ? "the loaders plugged in now are bound to WinUSB"
                         : run.exitCode == 3010
                             ? "Windows must restart before the loaders are bound to WinUSB"
                             : "no loader it names is plugged in now; each is bound to WinUSB when it is";
    report({"driver", true, "installed as " + *publishedName + ": " + effect, ""});
    return *publishedName;
}

}  // namespace

DriverOutcome installDriverPackage(const std::vector<HardwareId>& requested, const StepReport& report) {
    if (reportUnlessAdministrator(report)) {
        return DriverOutcome::NotAdministrator;
    }
    // One package at a time: an earlier one is replaced by one that names its loaders too.
    const std::optional<InstalledRecord> earlier = readRecord();
    // The IDs are merged before the earlier package is removed, so its loaders stay named in the
    // new package.
    const std::vector<HardwareId> ids = withEarlier(requested, earlier);
    // A failed removal returns before anything new is written; removeInstalled has already
    // reported why and kept the record.
    if (earlier && !removeInstalled(*earlier, report)) {
        return DriverOutcome::Failed;
    }
    std::string thumbprint;
    bool trusted = false;
    try {
        const std::filesystem::path folder = preparedPackageFolder();
        const auto now = std::chrono::system_clock::now();
        const std::vector<std::uint8_t> inf =
            bytesOf(driverInf(ids, std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(now))));
        writeFile(folder / kInfFileName, inf);
        report({"INF", true, utf8Of((folder / kInfFileName).wstring()) + " names " + namesOf(ids, ", "), ""});

        SignerIdentity signer;
        {
            // The block bounds the signing certificate's lifetime; only the identity and
            // thumbprint copied out of it are used afterwards.
            SigningCertificate certificate(certificateSubject());
            // Sixteen random bytes identify this catalog; the span of fixed extent 16 matches
            // catalogContent's parameter.
            const std::vector<std::uint8_t> identifier = systemRandom(16);
            const der::Bytes content =
                catalogContent({{kInfFileName, systemHash(CALG_SHA1, inf)}},
                               std::span<const std::uint8_t, 16>(identifier.data(), 16), now);
            // The signature covers the attributes, and the attributes carry the SHA-256 of the
            // trust list's contents octets, not of its whole encoding.
            const der::Bytes attributes = signedAttributes(systemHash(CALG_SHA_256, digestedPartOf(content)));
            const std::vector<std::uint8_t> signature = certificate.sign(attributes);
            // The key is destroyed right after its one signature, before the catalog or the
            // certificate is written.
            certificate.destroyKey();
            signer = certificate.identity();
            // Upper-case hex through memberTag, which fromHex turns back into bytes for
            // distrustCertificate.
            thumbprint = memberTag(certificate.thumbprint());
            writeFile(folder / kCatalogFileName, signedCatalog(content, attributes, signature, signer));
        }
        writeFile(folder / kCertificateFileName, signer.certificate);
        report({"certificate", true,
                "made on this computer (" + utf8Of(certificateSubject()) + ", thumbprint " + thumbprint +
                    "); the catalog is signed and the private key is destroyed",
                ""});

        // Recorded before it is trusted, so that an uninstall finds it whatever happens next.
        writeRecord({"", thumbprint, namesOf(ids, " ")});
        // The record written just before has an empty published name, so an uninstall from this
        // point on skips pnputil and removes the certificate and the folder.
        trustCertificate(signer.certificate);
        // This is set only once trustCertificate returns; from here on, a failure must take the
        // certificate back out of the stores.
        trusted = true;
        report({"trusted stores", true,
                "the certificate is in the computer's Trusted Root Certification Authorities and Trusted "
                "Publishers stores",
                ""});
        // The record is rewritten with pnputil's published name, so an uninstall can remove the
        // package from the driver store too.
        writeRecord({addPackage(folder / kInfFileName, report), thumbprint, namesOf(ids, " ")});
        return DriverOutcome::Done;
    } catch (const StepFailure& failure) {
        report({failure.name, false, failure.detail, failure.fix});
        // Nothing half done: no trusted certificate without its package, no package folder, no record.
        if (trusted) {
            distrustCertificate(fromHex(thumbprint));
        }
        // The folder and the record go whether or not trust was reached, which also undoes the
        // first record.
        removePackageFolder();
        removeRecord();
        return DriverOutcome::Failed;
    }
}

DriverOutcome uninstallDriverPackage(const StepReport& report) {
    if (reportUnlessAdministrator(report)) {
        return DriverOutcome::NotAdministrator;
    }
    const std::optional<InstalledRecord> record = readRecord();
    // Only a missing record together with a missing package folder counts as nothing installed; a
    // folder left without a record still goes to removeInstalled.
    if (!record && !std::filesystem::exists(packageFolder())) {
        report({"driver", true, "no driver package of Vondrel is installed", ""});
        return DriverOutcome::Done;
    }
    // An empty record has no published name or thumbprint, so removeInstalled skips the driver and
    // certificate steps and removes just the folder.
    return removeInstalled(record.value_or(InstalledRecord{}), report) ? DriverOutcome::Done
                                                                       : DriverOutcome::Failed;
}

}  // namespace driverpackage
