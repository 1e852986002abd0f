// SPDX-License-Identifier: MIT
// One engine under both faces: the window's Write and `vondrel-cli write --no-verify` of the same file
// and sectors send the same requests in the same order, apart from the status read before each block
// that the command line's lean sequence leaves out.
#include <algorithm>

#include "CliRun.h"
#include "device/LoaderFacts.h"
#include "srec/S19Writer.h"
#include "support/CallLog.h"
#include "support/OperationFixture.h"

namespace clitest {
namespace {

using qv8dfu::sim::ApiFunction;
using qv8dfu::sim::CallRecord;

bool isBlockDownload(const CallRecord& call) {
    return call.function == ApiFunction::Dnload && call.length == device::kBlockSize;
}

// The calls from the last open on: the device information read before it aside.
std::vector<CallRecord> fromTheLastOpen(const std::vector<CallRecord>& log) {
    auto lastOpen = std::find_if(log.rbegin(), log.rend(),
                                 [](const CallRecord& call) { return call.function == ApiFunction::Open; });
    return {lastOpen.base() - 1, log.end()};
}

// The log without the status read that comes right before each block download.
std::vector<CallRecord> withoutStatusReadsBeforeBlocks(const std::vector<CallRecord>& log) {
    std::vector<CallRecord> lean;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const bool beforeBlock =
            i + 1 < log.size() && log[i].function == ApiFunction::Getstatus && isBlockDownload(log[i + 1]);
        if (!beforeBlock) {
            lean.push_back(log[i]);
        }
    }
    return lean;
}

TEST(SameRequestsTest, WindowAndCommandLineWriteTheSameWay) {
    support::TemporaryFolder folder;
    const std::string file = folder.file("firmware.s19");
    std::vector<CallRecord> window;
    {
        support::OperationWorld world;
        // Data in both sectors, the information block included, with blank blocks between.
        srec::FlashImage image;
        image.fill(0xFF);
        for (std::uint32_t address = 0xC000; address < 0xF000; address += 40) {
            image[address] = static_cast<std::uint8_t>(address);
        }
        const std::vector<std::uint8_t> block = world.deviceMemory(device::kDeviceInfoBlockAddress, 8);
        std::ranges::copy(block, image.begin() + device::kDeviceInfoBlockAddress);
        srec::WriteS19File(image, file, 0xC000, 0x3000);
        world.loadedFile = file;
        world.logic.BtnWriteClick();
        ASSERT_EQ(world.window.message2, "OK !");
        window = fromTheLastOpen(world.bus.callLog());
    }
    qv8dfu::sim::SimulatedBus& bus = qv8dfu::sim::SimulatedBus::activate();
    bus.attach();
    CliRun run = runCli({"write", "--no-verify", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<CallRecord> commandLine = fromTheLastOpen(bus.callLog());

    ASSERT_GT(std::ranges::count_if(window, isBlockDownload), 100);
    EXPECT_EQ(support::describe(commandLine), support::describe(withoutStatusReadsBeforeBlocks(window)));
}

}  // namespace
}  // namespace clitest
