// SPDX-License-Identifier: MIT
// A write or an erase that fails after it has erased says what it left on the board: the sectors it
// erased and how far it programmed them.
#include <functional>

#include "CliFixture.h"
#include "LeftOnBoard.h"
#include "uQV8DFU.h"

namespace clitest {
namespace {

using qv8dfu::sim::ApiFunction;
using qv8dfu::sim::CallRecord;

// The first block number of the loader's erase requests; program requests carry a block's address.
constexpr std::uint16_t kFirstEraseBlockNumber = 0xFFFD;

struct LeftCase {
    const char* name;
    // The command, with "FILE" for a firmware image of both sectors (information block included).
    std::vector<std::string> arguments;
    // Which download fails: its place among the run's downloads, found in a run without the fault.
    std::function<bool(const CallRecord&, int eraseIndex)> failing;
    const char* what;  // the failure as the message begins it
    const char* left;  // what the message says is left
    std::vector<int> erased;
    std::optional<std::uint16_t> lastBlockProgrammed;
};

class LeftOnBoard : public CliTest, public ::testing::WithParamInterface<LeftCase> {
  public:
    // Runs the case's command on a board of its own; nothing fails when no download number is given.
    CliRun runOnFreshBoard(std::optional<unsigned> failingDownload) {
        const qv8dfu::sim::DeviceId board = bus.attach();
        std::vector<std::string> arguments{"--json"};
        for (const std::string& argument : GetParam().arguments) {
            arguments.push_back(argument == "FILE" ? firmwareFile(board, "firmware.s19") : argument);
        }
        bus.clearLog();
        if (failingDownload) {
            bus.failCall(ApiFunction::Dnload, *failingDownload, QVDFU_ERROR_TIMEOUT);
        }
        CliRun run = runCli(arguments);
        bus.detach(board);
        return run;
    }
};

TEST_P(LeftOnBoard, TheMessageAndTheResultSayWhatWasErasedAndProgrammed) {
    const LeftCase& c = GetParam();
    ASSERT_EQ(runOnFreshBoard(std::nullopt).exitCode, 0);
    unsigned downloads = 0;
    int erases = 0;
    std::optional<unsigned> failing;
    for (const CallRecord& call : bus.callLog()) {
        if (call.function != ApiFunction::Dnload) {
            continue;
        }
        ++downloads;
        const bool erase = call.blockNumber >= kFirstEraseBlockNumber;
        if (!failing && c.failing(call, erase ? erases : -1)) {
            failing = downloads;
        }
        erases += erase ? 1 : 0;
    }
    ASSERT_TRUE(failing.has_value()) << "the download to fail is not in the run";

    CliRun run = runOnFreshBoard(failing);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    Json result = run.resultOf("0-1");
    const std::string message = result["message"];
    EXPECT_EQ(message.rfind(c.what, 0), 0u) << message;
    EXPECT_NE(message.find(c.left), std::string::npos) << message;
    EXPECT_EQ(result["erased"], Json(c.erased));
    EXPECT_EQ(result["last_block_programmed"],
              c.lastBlockProgrammed ? Json(*c.lastBlockProgrammed) : Json(nullptr));
}

bool programs(const CallRecord& call, std::uint16_t address) {
    return call.blockNumber == address;
}

const LeftCase kLeftCases[] = {
    {"InSectorOne",
     {"write", "FILE"},
     [](const CallRecord& call, int) { return programs(call, 0xE008); },
     "programming sector 1 failed at E008h: QVDFU_Dnload gave 12340006h",
     "Sector 1 is erased and programmed up to E007h. The information block at EFF3h is erased with sector 1",
     {1},
     0xE000},
    {"InSectorTwoAfterSectorOne",
     {"write", "FILE"},
     [](const CallRecord& call, int) { return programs(call, 0xC008); },
     "programming sector 2 failed at C008h",
     "Sector 1 is written in full; sector 2 is erased and programmed up to C007h. Write the file again.",
     {1, 2},
     0xC000},
    {"AtTheFirstBlockOfSectorTwo",
     {"write", "FILE"},
     [](const CallRecord& call, int) { return programs(call, 0xC000); },
     "programming sector 2 failed at C000h",
     "Sector 1 is written in full; sector 2 is erased and none of its blocks is programmed.",
     {1, 2},
     0xEFF8},
    {"ErasingSectorOneOfAWrite",
     {"write", "FILE"},
     [](const CallRecord&, int eraseIndex) { return eraseIndex == 0; },
     "erasing sector 1 failed",
     "Sector 1 may be partly erased. Write the file again.",
     {},
     std::nullopt},
    {"ErasingSectorTwoAfterSectorOne",
     {"erase", "-s", "1,2"},
     [](const CallRecord&, int eraseIndex) { return eraseIndex == 1; },
     "erasing sector 2 failed",
     "Sector 1 is erased; sector 2 may be partly erased.",
     {1},
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cli, LeftOnBoard, ::testing::ValuesIn(kLeftCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The sentences themselves, where the cases above cannot reach: before any erase, and a stop between the
// two blocks that hold the information block.
TEST(LeftOnBoardText, SaysWhatEachSectorHolds) {
    using device::Sector;
    using flash::Step;
    const auto stopped = [](std::vector<Sector> erased, std::optional<std::uint16_t> last, std::uint16_t at) {
        flash::WriteOutcome outcome;
        outcome.end = flash::End::Interrupted;
        outcome.erased = std::move(erased);
        outcome.lastBlockProgrammed = last;
        outcome.stoppedAt = flash::StoppedAt{Step::Programming, at >= 0xE000 ? Sector::One : Sector::Two, at};
        return outcome;
    };
    const std::tuple<flash::WriteOutcome, bool, std::string> cases[] = {
        {flash::WriteOutcome{}, true, "Nothing was erased."},
        {flash::WriteOutcome{}, false, "Nothing was erased."},
        {stopped({Sector::One}, 0xEFF0, 0xEFF8), true,
         "Sector 1 is erased and programmed up to EFF7h. The information block at EFF3h is erased with "
         "sector 1: "
         "until it is written again, the board reports no product, version or flash size. Write the file "
         "again."},
        {stopped({Sector::One, Sector::Two}, 0xEFF8, 0xC000), true,
         "Sector 1 is written in full; sector 2 is erased and none of its blocks is programmed. Write the "
         "file "
         "again."},
        {stopped({Sector::One, Sector::Two}, std::nullopt, 0xC000), false,
         "Sector 1 is erased; sector 2 is erased."},
    };
    for (const auto& [outcome, writes, said] : cases) {
        EXPECT_EQ(cli::describeLeftOnBoard(outcome, writes), said);
    }
}

}  // namespace
}  // namespace clitest
