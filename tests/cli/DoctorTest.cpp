// SPDX-License-Identifier: MIT
// doctor: each finding from the facts of a system, with and without access to the boards.
#include <gtest/gtest.h>

#include <sstream>

#include "Doctor.h"
#include "uQV8DFU.h"

namespace cli {
namespace {

// The baseline in which every check passes: USB starts with hot-plug, the rule is in a folder that
// udev reads, and one loader at 1-4.2 can be opened.
SystemFacts healthy() {
    SystemFacts facts;
    facts.usb = {true, "libusb 1.0.26 started", true};
    facts.rulesWhereUdevReads = {"/usr/lib/udev/rules.d/70-vondrel-dfu.rules"};
    facts.loaders = {{"1-4.2", "/dev/bus/usb/001/007", true, true, QVDFU_SUCCESS}};
    return facts;
}

// The healthy system as Windows shows it.
void onWindows(SystemFacts& facts) {
    // Windows has no udev rule and no device node, so those facts are cleared; passing then
    // depends only on the transport and WinUSB.
    facts.access = SystemFacts::UsbAccess::WinUsb;
    facts.usb = {true, "the device library's transport started and finds 1 DFU loader(s)", true};
    facts.rulesWhereUdevReads.clear();
    facts.loaders[0].node.clear();
}

// check is matched exactly against a finding's check; detail and fix are substrings of that
// finding's text.
struct DoctorCase {
    const char* name;
    void (*change)(SystemFacts&);
    const char* check;  // the finding that is not fine, or nullptr when all are
    const char* detail;
    const char* fix;
};

// Each case starts from healthy() and changes only the facts its problem needs.
const DoctorCase kCases[] = {
    {"AllFine", [](SystemFacts&) {}, nullptr, "", ""},
    {"NoUsbStack",
     [](SystemFacts& f) {
         // When USB does not start, no loaders can be found either, so they are cleared along with
         // it.
         f.usb = {false, "LIBUSB_ERROR_OTHER", false};
         f.loaders.clear();
     },
     "libusb", "libusb does not start: LIBUSB_ERROR_OTHER", "libusb-1.0-0"},
    {"NoHotplug", [](SystemFacts& f) { f.usb.hotplug = false; }, "hot-plug", "no hot-plug events", "udev"},
    {"RuleMissingNoAccess",
     [](SystemFacts& f) {
         // With no rule anywhere and access denied, the fix must include reloading the udev rules.
         f.rulesWhereUdevReads.clear();
         f.loaders[0].mayOpen = false;
         f.loaders[0].openResult = QVDFU_ERROR_ACCESS_DENIED;
     },
     "board 1-4.2", "may not open it: no udev rule gives access", "udevadm control --reload"},
    {"RuleWhereUdevDoesNotReadIt",
     [](SystemFacts& f) {
         f.rulesWhereUdevReads.clear();
         // The rule exists, but only in a folder udev does not read; the fix points to
         // /etc/udev/rules.d.
         f.rulesElsewhere = {"/opt/vondrel/lib/udev/rules.d/70-vondrel-dfu.rules"};
     },
     "udev rule", "where udev does not read it", "/etc/udev/rules.d"},
    {"NoLocalSeat",
     [](SystemFacts& f) {
         // Here access is denied because the user has no local session, not because a rule is
         // missing, so the fix suggests GROUP=.
         f.loaders[0].mayOpen = false;
         f.loaders[0].userAtSeat = false;
         f.loaders[0].openResult = QVDFU_ERROR_ACCESS_DENIED;
     },
     "board 1-4.2", "this user has no local session", "GROUP="},
    {"RuleInstalledAfterPlugIn",
     [](SystemFacts& f) {
         // The rule is still in place from healthy(), yet access is denied, which suggests the
         // board was plugged in before the rule existed.
         f.loaders[0].mayOpen = false;
         f.loaders[0].openResult = QVDFU_ERROR_ACCESS_DENIED;
     },
     "board 1-4.2", "although the rule is installed", "replug"},
    {"HeldByAnotherProgram", [](SystemFacts& f) { f.loaders[0].openResult = QVDFU_ERROR_BUSY; },
     "board 1-4.2", "held by another program", "close the other program"},
    {"NoBoard", [](SystemFacts& f) { f.loaders.clear(); }, "boards", "no DFU loader is attached", "plug"},
    // Windows: no udev and no device nodes; the transport must start and WinUSB must drive the board.
    {"WindowsAllFineWithoutUdevRule", [](SystemFacts& f) { onWindows(f); }, nullptr, "", ""},
    {"WindowsTransportDoesNotStart",
     [](SystemFacts& f) {
         onWindows(f);
         f.usb = {false, "QVDFU_EnumGetNbDevices gave QVDFU_ERROR_NOT_AVAILABLE", false};
         f.loaders.clear();
     },
     "USB transport", "does not start: QVDFU_EnumGetNbDevices gave QVDFU_ERROR_NOT_AVAILABLE",
     "the device library's message above"},
    {"WindowsBoardWithoutDriver",
     [](SystemFacts& f) {
         onWindows(f);
         // The fields are the instance ID, an empty driver meaning none, and the hardware ID. The
         // fix quotes the instance ID for driver install.
         f.boardsWithoutWinUsb = {{"USB\\VID_7A0D&PID_DF11\\0042", "", "USB\\VID_7A0D&PID_DF11"}};
         f.loaders.clear();
     },
     "WinUSB driver", "USB\\VID_7A0D&PID_DF11\\0042 has no driver",
     "run as administrator: vondrel-cli driver install -d \"USB\\VID_7A0D&PID_DF11\\0042\"; then replug"},
    {"WindowsBoardWithAnotherDriver",
     [](SystemFacts& f) {
         onWindows(f);
         // Two unbound boards, one with another driver and one with none: the detail names both,
         // and a single install command takes one -d for each.
         f.boardsWithoutWinUsb = {{"USB\\VID_7A0D&PID_DF11\\5&1A2B&0&3", "libusbK", "USB\\VID_7A0D&PID_DF11"},
                                  {"USB\\VID_0483&PID_DF11\\7", "", "USB\\VID_0483&PID_DF11"}};
     },
     "WinUSB driver", "has the driver libusbK, not WinUSB; USB\\VID_0483&PID_DF11\\7 has no driver",
     "vondrel-cli driver install -d \"USB\\VID_7A0D&PID_DF11\\5&1A2B&0&3\" -d \"USB\\VID_0483&PID_DF11\\7\""},
    {"WindowsHeldByAnotherProgram",
     [](SystemFacts& f) {
         onWindows(f);
         f.loaders[0].openResult = QVDFU_ERROR_BUSY;
     },
     "board 1-4.2", "the loader is held by another program", "close the other program"},
};

class Doctor : public ::testing::TestWithParam<DoctorCase> {};

// The test finds the named problem among every finding that is not ok; other problems may appear
// too without failing the case.
TEST_P(Doctor, NamesTheProblemAndItsFix) {
    const DoctorCase& c = GetParam();
    SystemFacts facts = healthy();
    c.change(facts);
    std::vector<Finding> findings = diagnose(facts);
    std::vector<const Finding*> problems;
    for (const Finding& finding : findings) {
        if (!finding.ok) {
            problems.push_back(&finding);
        }
    }
    if (c.check == nullptr) {
        // gtest streams the message only on failure, when problems holds at least one entry, so
        // front() is safe to call.
        EXPECT_TRUE(problems.empty()) << problems.front()->check << ": " << problems.front()->detail;
        return;
    }
    auto named = std::ranges::find_if(problems, [&](const Finding* f) { return f->check == c.check; });
    ASSERT_NE(named, problems.end()) << "no problem found by the check " << c.check;
    const Finding& problem = **named;
    EXPECT_NE(problem.detail.find(c.detail), std::string::npos) << problem.detail;
    EXPECT_NE(problem.fix.find(c.fix), std::string::npos) << problem.fix;
}

INSTANTIATE_TEST_SUITE_P(Cli, Doctor, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A system whose facts the test gives.
class GivenSystem final : public SystemProbe {
  public:
    // gather() returns a copy of the given facts each time, with no real system to probe.
    explicit GivenSystem(SystemFacts facts) : facts_(std::move(facts)) {}
    SystemFacts gather() override { return facts_; }

  private:
    SystemFacts facts_;
};

// Runs doctor once with access and once without. The exit code and the PROBLEM mark follow access,
// while the number of lines stays the same.
TEST(DoctorRun, ExitsZeroWithAccessAndFourWithoutOneLinePerCheck) {
    for (bool access : {true, false}) {
        SystemFacts facts = healthy();
        facts.loaders[0].mayOpen = access;
        facts.loaders[0].openResult = access ? QVDFU_SUCCESS : QVDFU_ERROR_ACCESS_DENIED;
        GivenSystem system(facts);
        std::ostringstream out;
        std::ostringstream err;
        Output output(out, err, {});
        EXPECT_EQ(runDoctor(output, system), access ? ExitCode::Done : ExitCode::BoardUnavailable);
        std::string text = out.str();
        // Four newlines, one per check, whether or not the board can be opened.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
        EXPECT_EQ(text.find("PROBLEM") == std::string::npos, access) << text;
    }
}

}  // namespace
}  // namespace cli
