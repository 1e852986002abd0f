// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Where the driver step keeps what it installed: the package's files in %ProgramData%\Vondrel\driver, and
// its record (the package's name in the driver store, the certificate's thumbprint) in the computer's
// registry, where only administrators may change it: the uninstaller acts on the record, never on a file
// that another user could have put into the folder.
namespace driverpackage {

struct InstalledRecord {
    std::string publishedName;  // "oem12.inf"; empty while the package is not yet in the store
    std::string thumbprint;     // the certificate's SHA-1 thumbprint in hexadecimal
    std::string hardwareIds;    // the hardware IDs that the package names, separated by spaces
};

// The package folder, made where missing, open to administrators and the system only (users may read
// it). Throws StepFailure.
std::filesystem::path preparedPackageFolder();
// The package folder's name, whether it exists or not.
std::filesystem::path packageFolder();
// Removes the package folder and what it holds; false when something stayed.
bool removePackageFolder();

std::optional<InstalledRecord> readRecord();
// Throws StepFailure.
void writeRecord(const InstalledRecord& record);
void removeRecord();

}  // namespace driverpackage
