// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driverpackage/DriverInf.h"

// The driver step on Windows, run as administrator: binds loaders to WinUSB with a driver package that is
// written and signed on this computer, so that a computer without a driver kit or a code-signing
// certificate of its own accepts it.
namespace driverpackage {

// One step done, or the step that failed with what to do about it.
struct DriverStep {
    std::string name;
    bool ok = false;
    std::string detail;
    std::string fix;
};
using StepReport = std::function<void(const DriverStep&)>;

enum class DriverOutcome {
    Done,
    NotAdministrator,  // nothing was changed
    Failed,            // a step failed; what it had done is undone
};

// Writes the package for `ids` into the package folder (%ProgramData%\Vondrel\driver: the INF, its catalog
// and the certificate without its key), makes a self-signed code-signing certificate for this computer,
// signs the catalog, destroys the certificate's private key, adds the certificate to the computer's
// Trusted Root and Trusted Publishers stores, and adds and installs the package with pnputil. A package
// that an earlier run installed is replaced by one that names its hardware IDs too. When a step fails, the
// steps before it are undone: no certificate stays trusted without its package.
DriverOutcome installDriverPackage(const std::vector<HardwareId>& ids, const StepReport& report);

// Removes the package that installDriverPackage installed (from the driver store and from the loaders
// that use it), its certificate from both stores, and the package folder. Done when none is installed.
DriverOutcome uninstallDriverPackage(const StepReport& report);

}  // namespace driverpackage
