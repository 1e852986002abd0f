// SPDX-License-Identifier: MIT
#include "Doctor.h"

#include "LibraryCodes.h"
#include "dfu/Device.h"
#include "uQV8DFU.h"

namespace cli {
namespace {

// The shared fix text for a missing or misplaced rule, used by both ruleFinding and loaderFinding.
const std::string kInstallRule = std::string(
                                     "install the package libqv8dfu0 (the vondrel-cli and vondrel packages "
                                     "bring it), or copy ") +
                                 kUdevRuleName +
                                 " (packaging/ in the sources) to /etc/udev/rules.d; then run 'sudo udevadm "
                                 "control --reload' and replug the board";

Finding usbStackFinding(const SystemFacts::UsbStack& usb) {
    if (!usb.started) {
        return {"libusb", false, "libusb does not start: " + usb.detail,
                "install the package libusb-1.0-0; in a container, give it /dev/bus/usb"};
    }
    return {"libusb", true, usb.detail, ""};
}

Finding hotplugFinding(const SystemFacts::UsbStack& usb) {
    // Three outcomes: started without hot-plug fails with advice, started with it passes, and not
    // started fails, pointing back at the libusb line rather than repeating its reason.
    if (usb.started && !usb.hotplug) {
        return {"hot-plug", false,
                "libusb offers no hot-plug events: boards plugged in later are not noticed",
                "run with udev (not in a minimal container), or run the command again after plugging in"};
    }
    return {"hot-plug", usb.started,
            usb.started ? "libusb reports devices plugged in and out" : "no USB stack",
            usb.started ? "" : "see the libusb line"};
}

Finding ruleFinding(const SystemFacts& facts) {
    // A rule where udev reads it wins over copies elsewhere; only the first path of either list is
    // named.
    if (!facts.rulesWhereUdevReads.empty()) {
        return {"udev rule", true, "installed: " + facts.rulesWhereUdevReads.front(), ""};
    }
    if (!facts.rulesElsewhere.empty()) {
        return {"udev rule", false,
                "installed at " + facts.rulesElsewhere.front() + ", where udev does not read it",
                kInstallRule};
    }
    return {"udev rule", false, std::string(kUdevRuleName) + " is not installed", kInstallRule};
}

Finding transportFinding(const SystemFacts::UsbStack& usb) {
    if (!usb.started) {
        return {"USB transport", false, "the device library's USB transport does not start: " + usb.detail,
                "see the device library's message above for the reason"};
    }
    return {"USB transport", true, usb.detail, ""};
}

// The one command that binds these loaders: run as administrator, it writes, signs and installs a driver
// package for them on this computer.
std::string bindCommand(const std::vector<SystemFacts::UnboundBoard>& unbound) {
    // Each device ID is put in double quotes because instance IDs hold backslashes and '&'; two
    // loaders give two -d options in one command.
    std::string command = "vondrel-cli driver install";
    for (const SystemFacts::UnboundBoard& board : unbound) {
        command += " -d \"" + board.device + "\"";
    }
    return "run as administrator: " + command + "; then replug the board";
}

Finding driverFinding(const std::vector<SystemFacts::UnboundBoard>& unbound) {
    // No unbound loader is a pass, not a missing board: the boards line reports absent loaders.
    if (unbound.empty()) {
        return {"WinUSB driver", true, "no DFU loader is plugged in without the WinUSB driver", ""};
    }
    std::string detail;
    for (const SystemFacts::UnboundBoard& board : unbound) {
        // The devices are joined with "; ", such as "X has no driver; Y has the driver usbser, not
        // WinUSB".
        detail +=
            (detail.empty() ? "" : "; ") + board.device +
            (board.driver.empty() ? " has no driver" : " has the driver " + board.driver + ", not WinUSB");
    }
    return {"WinUSB driver", false, detail, bindCommand(unbound)};
}

// The findings about the USB stack and the access to it, which differ between the two systems and do not
// matter to the simulated loader.
std::vector<Finding> usbFindings(const SystemFacts& facts) {
    // A simulator setting replaces all USB checks with this one passing finding; otherwise Windows
    // gives two findings (transport, driver) and Linux three (libusb, hot-plug, rule).
    if (!facts.simulator.empty()) {
        return {{"simulator", true,
                 "the simulated loader (" + facts.simulator +
                     ") stands in for USB: no USB access, driver or udev rule is needed; every run starts "
                     "with fresh simulated boards",
                 ""}};
    }
    if (facts.access == SystemFacts::UsbAccess::WinUsb) {
        return {transportFinding(facts.usb), driverFinding(facts.boardsWithoutWinUsb)};
    }
    return {usbStackFinding(facts.usb), hotplugFinding(facts.usb), ruleFinding(facts)};
}

Finding loaderFinding(const SystemFacts::Loader& loader, const SystemFacts& facts) {
    // Only a rule where udev reads it counts as installed here; a copy elsewhere leads to the
    // no-rule message.
    bool ruleInstalled = !facts.rulesWhereUdevReads.empty();
    std::string check = "board " + loader.board;
    // Windows names no device node: the board is reached through its driver.
    std::string where = !loader.node.empty() ? loader.node
                        : facts.access == SystemFacts::UsbAccess::WinUsb
                            ? std::string("the loader")
                            : std::string("no device node (simulated)");
    // A busy board is reported before any permission check, so this message wins even when the
    // node is also not readable.
    if (loader.openResult == QVDFU_ERROR_BUSY) {
        return {check, false, where + " is held by another program",
                "close the other program that has the board open, then try again"};
    }
    // The permission checks apply only to a board with a device node; on Windows and in the
    // simulator the node is empty and only the open result decides.
    if (!loader.node.empty() && !loader.mayOpen) {
        if (!ruleInstalled) {
            return {check, false, where + ": this user may not open it: no udev rule gives access",
                    kInstallRule};
        }
        if (!loader.userAtSeat) {
            return {check, false,
                    where +
                        ": this user may not open it: the rule gives access to the user at the local "
                        "seat, and this user has no local session",
                    "log in at the machine itself, or add a rule that gives a group of yours access "
                    "(GROUP=\"plugdev\", MODE=\"0660\")"};
        }
        return {check, false, where + ": this user may not open it, although the rule is installed",
                "replug the board (the rule applies to boards plugged in after it was installed)"};
    }
    // Any other nonzero result is named from the library's code table, whose remedy becomes the
    // fix.
    if (loader.openResult != QVDFU_SUCCESS) {
        LibraryCode code = describeCode(loader.openResult);
        return {check, false,
                where + ": opening it gave " + hexCode(code.code) + " " + code.name + ": " + code.meaning,
                code.remedy};
    }
    return {check, true, where + ": this user may open it", ""};
}

}  // namespace

std::vector<Finding> diagnose(const SystemFacts& facts) {
    // The USB findings always come first; after them come either the single "no loader" failure or
    // one line per loader.
    std::vector<Finding> findings = usbFindings(facts);
    if (facts.loaders.empty()) {
        findings.push_back({"boards", false, "no DFU loader is attached",
                            "plug the board in and start its loader; check the cable"});
    }
    for (const SystemFacts::Loader& loader : facts.loaders) {
        findings.push_back(loaderFinding(loader, facts));
    }
    return findings;
}

std::vector<SystemFacts::Loader> openEachBoard(const std::vector<Board>& boards) {
    std::vector<SystemFacts::Loader> loaders;
    for (const Board& board : boards) {
        SystemFacts::Loader loader;
        // Only the port path and the open result are filled here; node, mayOpen and userAtSeat
        // keep their defaults for the system's own probe to set.
        loader.board = board.portPath;
        dfu::Device device;
        // Just the code of the open result is kept; the device object ends with each iteration.
        loader.openResult = device.open(board.deviceIndex).code;
        loaders.push_back(loader);
    }
    return loaders;
}

ExitCode runDoctor(Output& output, SystemProbe& probe, const std::string& simulator) {
    ExitCode exitCode = ExitCode::Done;
    SystemFacts facts = probe.gather();
    // The caller's setting replaces whatever gather put there, so the simulator choice comes only
    // from the command line.
    facts.simulator = simulator;
    for (const Finding& finding : diagnose(facts)) {
        output.check(finding.check, finding.ok, finding.detail, finding.fix);
        // One failed finding is enough for BoardUnavailable, and no later pass resets it; every
        // finding is still printed.
        if (!finding.ok) {
            exitCode = ExitCode::BoardUnavailable;
        }
    }
    // A single summary follows all checks, whatever their outcome.
    output.summary({}, exitCode, false);
    return exitCode;
}

}  // namespace cli
