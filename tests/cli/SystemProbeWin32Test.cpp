// SPDX-License-Identifier: MIT
// doctor on Windows: the facts that the probe gathers through the device library and SetupAPI, and the
// command's report from them, on the simulated bus.
#include <algorithm>

#include "CliFixture.h"
#include "Doctor.h"
#include "uQV8DFU.h"

namespace clitest {
namespace {

using qv8dfu::sim::ApiFunction;

TEST_F(CliTest, WindowsProbeAsksTheLibraryAndOpensEachBoard) {
    bus.attach();
    bus.attach();
    cli::SystemFacts facts = cli::systemProbe().gather();
    EXPECT_EQ(facts.access, cli::SystemFacts::UsbAccess::WinUsb);
    EXPECT_TRUE(facts.usb.started) << facts.usb.detail;
    EXPECT_NE(facts.usb.detail.find("finds 2 DFU loader(s)"), std::string::npos) << facts.usb.detail;
    ASSERT_EQ(facts.loaders.size(), 2u);
    for (std::size_t i = 0; i < facts.loaders.size(); ++i) {
        EXPECT_EQ(facts.loaders[i].board, "0-" + std::to_string(i + 1));
        EXPECT_EQ(facts.loaders[i].openResult, QVDFU_SUCCESS);
        EXPECT_EQ(facts.loaders[i].node, "");
    }
    // The simulated boards are no USB devices of the system, and Wine has none with the loader's IDs.
    EXPECT_TRUE(facts.boardsWithoutWinUsb.empty()) << facts.boardsWithoutWinUsb.front().device;
}

TEST_F(CliTest, WindowsProbeReportsATransportThatDoesNotStart) {
    bus.attach();
    bus.failCall(ApiFunction::EnumGetNbDevices, 1, QVDFU_ERROR_NOT_AVAILABLE);
    cli::SystemFacts facts = cli::systemProbe().gather();
    EXPECT_FALSE(facts.usb.started);
    EXPECT_EQ(facts.usb.detail, "QVDFU_EnumGetNbDevices gave QVDFU_ERROR_NOT_AVAILABLE");
    EXPECT_TRUE(facts.loaders.empty());
}

TEST_F(CliTest, WindowsDoctorReportsEachCheckAsAJsonLine) {
    bus.attach();
    CliRun run = runCli({"--json", "doctor"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> checked;
    for (const Json& check : run.events("check")) {
        EXPECT_TRUE(check["ok"].get<bool>()) << check.dump();
        EXPECT_EQ(check["fix"], "") << check.dump();
        checked.push_back(check["check"].get<std::string>());
    }
    EXPECT_EQ(checked, (std::vector<std::string>{"USB transport", "WinUSB driver", "board 0-1"}));
}

}  // namespace
}  // namespace clitest
