// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Windows' own tool for the driver store, pnputil.exe in the system folder (Windows 10 and later).
namespace driverpackage {

struct PnputilRun {
    bool started = false;
    unsigned long exitCode = 0;
    std::string output;   // what it printed, lines joined by '\n'
    std::string failure;  // why it did not start
};

// pnputil /add-driver INF /install: adds the package to the driver store and installs it on the devices
// that it matches.
PnputilRun addAndInstallDriver(const std::filesystem::path& inf);
// pnputil /delete-driver PUBLISHED /uninstall /force: removes the package from the devices that use it and
// from the driver store.
PnputilRun deleteDriver(const std::string& publishedName);

// Whether an exit code of /add-driver means that the package is in the store: done (0), done but no device
// matched it now (259), done but Windows must restart first (3010).
bool packageAdded(unsigned long exitCode);

// The name that the driver store gave the package, "oem12.inf", as pnputil prints it.
std::optional<std::string> publishedNameIn(const std::string& output);

}  // namespace driverpackage
