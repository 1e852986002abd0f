// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "DriverBinding.h"
#include "DriverCommand.h"
#include "driverpackage/DriverInstall.h"

namespace cli {
namespace {

std::string upperCase(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A loader named by -d: its device instance ID as doctor prints it, or the instance's own part of it (its
// serial number, for a loader that has one), in any case.
bool matches(const SystemFacts::UnboundBoard& board, const std::string& name) {
    // For "USB\VID_7A0D&PID_DF11\0042", both that whole ID and "0042" match, in any case; with no
    // backslash rfind gives npos, npos + 1 is 0, and the whole ID is compared.
    const std::string device = upperCase(board.device);
    const std::string wanted = upperCase(name);
    return device == wanted || device.substr(device.rfind('\\') + 1) == wanted;
}

std::string listOf(const std::vector<SystemFacts::UnboundBoard>& boards) {
    std::string list;
    for (const SystemFacts::UnboundBoard& board : boards) {
        list += (list.empty() ? "" : ", ") + board.device;
    }
    // "none" makes the error read as "those plugged in without it: none" instead of ending blank.
    return list.empty() ? "none" : list;
}

struct Selection {
    std::vector<driverpackage::HardwareId> ids;
    std::string error;
};

// The hardware IDs to bind: those of the loaders that -d names, or of every loader plugged in without
// WinUSB when neither -d nor --id is given, and those that --id names.
Selection hardwareIdsToBind(const Options& options) {
    Selection selection;
    // Every --id is parsed before any device is listed, so a bad value throws UsageError without
    // touching the system.
    for (const std::string& id : options.driverIds) {
        const std::optional<driverpackage::HardwareId> parsed = driverpackage::hardwareIdOf(id);
        if (!parsed) {
            throw UsageError{
                "--id takes a USB vendor ID, or VID:PID, in hexadecimal (7A0D or 7A0D:DF11), not '" + id +
                "'"};
        }
        selection.ids.push_back(*parsed);
    }
    const std::vector<SystemFacts::UnboundBoard> unbound = loadersWithoutWinUsb(presentUsbDevices());
    // Automatic selection happens only when neither -d nor --id is given; each unbound loader adds
    // its hardware ID.
    if (options.boards.empty() && options.driverIds.empty()) {
        for (const SystemFacts::UnboundBoard& board : unbound) {
            selection.ids.push_back({board.hardwareId});
        }
        if (selection.ids.empty()) {
            selection.error =
                "no DFU loader is plugged in without the WinUSB driver: plug the board in with its loader "
                "running, or name a loader that is not plugged in with --id VID (its USB vendor ID)";
        }
        return selection;
    }
    // With -d, each name must match a loader plugged in without WinUSB; the first name that does
    // not stops the selection with an error, and the IDs gathered so far are not used.
    for (const std::string& name : options.boards) {
        // Only the first matching loader is taken; naming two loaders that share a hardware ID
        // adds that ID twice, and nothing here removes repeats.
        auto found = std::ranges::find_if(unbound, [&](const auto& board) { return matches(board, name); });
        if (found == unbound.end()) {
            selection.error = "no loader plugged in without the WinUSB driver is '" + name +
                              "'; those plugged in without it: " + listOf(unbound);
            return selection;
        }
        selection.ids.push_back({found->hardwareId});
    }
    return selection;
}

ExitCode exitCodeOf(driverpackage::DriverOutcome outcome) {
    // A missing administrator right counts as the board being out of reach, not as a failed
    // operation; Failed falls through to OperationFailed.
    switch (outcome) {
        case driverpackage::DriverOutcome::Done:
            return ExitCode::Done;
        case driverpackage::DriverOutcome::NotAdministrator:
            return ExitCode::BoardUnavailable;
        case driverpackage::DriverOutcome::Failed:
            break;
    }
    return ExitCode::OperationFailed;
}

}  // namespace

ExitCode runDriver(const Options& options, Output& output) {
    // Each step is printed through output.check as the package code reports it, so the steps
    // appear in the order they run.
    const driverpackage::StepReport report = [&](const driverpackage::DriverStep& step) {
        output.check(step.name, step.ok, step.detail, step.fix);
    };
    ExitCode exitCode = ExitCode::Done;
    // Any action other than "uninstall" takes the install path.
    if (options.driverAction == "uninstall") {
        exitCode = exitCodeOf(driverpackage::uninstallDriverPackage(report));
    } else {
        const Selection selection = hardwareIdsToBind(options);
        // A selection error skips the install entirely and ends with BoardUnavailable.
        if (!selection.error.empty()) {
            output.error(selection.error);
            exitCode = ExitCode::BoardUnavailable;
        } else {
            exitCode = exitCodeOf(driverpackage::installDriverPackage(selection.ids, report));
        }
    }
    // Both paths end with one summary, carrying the action's exit code.
    output.summary({}, exitCode, false);
    return exitCode;
}

}  // namespace cli
