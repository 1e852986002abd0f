// SPDX-License-Identifier: MIT
// Write's safety: the guards, the dry run, verification that catches a flipped bit, and boards in
// parallel where one fails.
#include <cstdio>
#include <functional>

#include "CliFixture.h"
#include "srec/S19Writer.h"
#include "uQV8DFU.h"

namespace clitest {
namespace {

using qv8dfu::sim::ApiFunction;
using qv8dfu::sim::CallRecord;
using qv8dfu::sim::DeviceId;

// A file of the board's firmware with 8 bytes at an address outside both sectors.
std::string withBytesAt(CliTest& t, DeviceId board, std::uint16_t address) {
    // The board's own firmware is the base, so the only fault the file carries is the 8 added
    // bytes; the image is written from C000h for 3000h bytes, which covers both sectors, C000h to
    // EFFFh.
    srec::FlashImage image = t.firmwareImage(board);
    std::string path = t.folder.file("outside.s19");
    srec::WriteS19File(image, path, 0xC000, 0x3000);
    std::string text = support::readFile(path);
    // The writer's text ends with S9 and no line end: the extra record goes before it.
    text.insert(text.rfind("S9"), support::s1Record(address, {1, 2, 3, 4, 5, 6, 7, 8}));
    // The edited text replaces the writer's file under the same name, and that path is what the
    // case hands to write.
    support::writeFile(path, text);
    return path;
}

// One guard of write: the arguments it gets, then what the run must end with.
struct GuardCase {
    const char* name;
    // Built per run after the board is attached, because some cases make their file from that
    // board's firmware image.
    std::function<std::vector<std::string>(CliTest&, DeviceId)> arguments;
    int exitCode;
    const char* outcome;
    // A text that a warning or the result message must hold.
    const char* said;
    // Checked against both the download count and the board's erase count, so a refusal must stop
    // before the erase too.
    bool writes;  // whether anything is erased or programmed
};

class Guards : public CliTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(Guards, RefuseBeforeAnyEraseUnlessForced) {
    const GuardCase& c = GetParam();
    // The only board, so the program names it 0-1, the name that resultOf looks up.
    DeviceId board = bus.attach();
    std::vector<std::string> arguments{"--json", "write"};
    for (const std::string& argument : c.arguments(*this, board)) {
        arguments.push_back(argument);
    }
    // Making the arguments may touch the simulated bus; clearing here leaves only the run's own
    // requests in the log.
    bus.clearLog();
    CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    Json result = run.resultOf("0-1");
    EXPECT_EQ(result["outcome"], c.outcome);
    // The message and every warning are joined, so the expected text may stand in any of them; an
    // empty said is found at position 0 and checks nothing.
    std::string said = result["message"].get<std::string>();
    for (const Json& warning : run.events("warning")) {
        said += '\n' + warning["message"].get<std::string>();
    }
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // Both counts must agree with writes: a run that erases but never programs, or the reverse,
    // fails one of these.
    EXPECT_EQ(downloadCount() > 0, c.writes);
    EXPECT_EQ(bus.eraseCount(board) > 0, c.writes);
}

// Four bytes at C000h, so the file has data in sector 2 (C000h-DFFFh) and none in sector 1.
std::vector<std::string> sector2Only(CliTest& t) {
    return {t.recordsFile("sector2.s19", support::s1Record(0xC000, {1, 2, 3, 4}))};
}

// Data in both sectors, but sector 1's part at E000h lacks the information block at EFF3h.
std::vector<std::string> bothSectorsWithoutBlock(CliTest& t) {
    return {t.recordsFile("both.s19",
                          support::s1Record(0xC000, {1, 2, 3, 4}) + support::s1Record(0xE000, {5, 6}))};
}

const GuardCase kGuardCases[] = {
    {"NoDataInTheTickedSectors",
     [](CliTest& t, DeviceId) {
         // sector2Only returns a one-element list; its path is placed after the options here.
         auto file = sector2Only(t);
         return std::vector<std::string>{"-s", "1", file[0]};
     },
     1, "refused", "no data in the sectors to write", false},
    {"NoDataInTheTickedSectorsForced",
     [](CliTest& t, DeviceId) {
         auto file = sector2Only(t);
         return std::vector<std::string>{"-s", "1", "--force", "--no-verify", file[0]};
     },
     0, "done", "written anyway", true},
    {"SectorOneWithoutInformationBlock", [](CliTest& t, DeviceId) { return bothSectorsWithoutBlock(t); }, 1,
     "refused", "information block at EFF3h", false},
    // The safe way is offered first, as a command that the program takes.
    {"SectorOneWithoutInformationBlockSuggestsSectorTwoAlone",
     [](CliTest& t, DeviceId) { return bothSectorsWithoutBlock(t); }, 1, "refused",
     "To write sector 2 alone and keep sector 1 as it is: vondrel-cli --json write -s 2 ", false},
    {"SectorOneWithoutInformationBlockForced",
     [](CliTest& t, DeviceId) {
         auto file = bothSectorsWithoutBlock(t);
         return std::vector<std::string>{"--force", file[0]};
     },
     0, "done", "written anyway", true},
    // Without -s the sectors that the file has data in are written: here sector 2 alone, so sector 1 keeps
    // its information block.
    {"DataInSectorTwoAloneWritesSectorTwoAlone", [](CliTest& t, DeviceId) { return sector2Only(t); }, 0,
     "done", "", true},
    {"InformationBlockWithErasedBytesIsCarried",
     [](CliTest& t, DeviceId board) {
         // A block whose last byte is FFh, as on boards that leave it erased.
         srec::FlashImage image = t.firmwareImage(board);
         // EFFAh is the block's last byte (EFF3h to EFFAh); the carried block must still count as
         // present with an erased byte.
         image[0xEFFA] = 0xFF;
         std::string path = t.folder.file("erased-byte.s19");
         srec::WriteS19File(image, path, 0xC000, 0x3000);
         return std::vector<std::string>{path};
     },
     0, "done", "", true},
    {"InformationBlockCutShort",
     [](CliTest& t, DeviceId board) {
         srec::FlashImage image = t.firmwareImage(board);
         // Seven bytes, EFF3h to EFF9h: one short of the block, so a block that is cut short is
         // refused like a missing one.
         std::vector<std::uint8_t> seven(image.begin() + 0xEFF3, image.begin() + 0xEFFA);
         return std::vector<std::string>{t.recordsFile(
             "seven.s19", support::s1Record(0xE000, {1, 2, 3}) + support::s1Record(0xEFF3, seven))};
     },
     1, "refused", "information block at EFF3h", false},
    {"SectorTwoAloneNeedsNoInformationBlock",
     [](CliTest& t, DeviceId) {
         // Naming sector 2 alone leaves sector 1 and its block untouched, so no block is asked
         // for.
         auto file = sector2Only(t);
         return std::vector<std::string>{"-s", "2", file[0]};
     },
     0, "done", "", true},
    {"DataInTheLoaderIsRefused",
     [](CliTest& t, DeviceId board) { return std::vector<std::string>{withBytesAt(t, board, 0xF800)}; }, 1,
     "refused", "8 bytes of the file lie outside the board's sectors (C000h-EFFFh), the first at F800h",
     false},
    {"DataBelowTheBoardsFlashIsRefused",
     [](CliTest& t, DeviceId board) { return std::vector<std::string>{withBytesAt(t, board, 0x1000)}; }, 1,
     "refused", "the first at 1000h: the file is made for a larger board", false},
    {"DataOutsideTheBoardForcedIsAWarning",
     [](CliTest& t, DeviceId board) {
         // Forced, the bytes at 1000h only earn a warning, and the part inside C000h-EFFFh is
         // still written.
         return std::vector<std::string>{"--force", withBytesAt(t, board, 0x1000)};
     },
     0, "done", "(only the part in the board's sectors is written: --force)", true},
    {"DataInAnUntickedSectorIsAWarning",
     [](CliTest& t, DeviceId board) {
         // The full firmware with -s 1: its sector 2 data from C000h is left out and warned of,
         // not refused.
         return std::vector<std::string>{"-s", "1", t.firmwareFile(board, "both.s19")};
     },
     0, "done", "lie outside the sectors to write (the first at C000h)", true},
};

// Each case is named by its name field, so a failure reads as the guard that broke.
INSTANTIATE_TEST_SUITE_P(Cli, Guards, ::testing::ValuesIn(kGuardCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Even with --force, bytes in F000h-FFFFh must neither change that region nor be sent as data.
TEST_F(CliTest, DataOutsideTheTickedSectorsIsNotWrittenEvenWhenForced) {
    DeviceId board = bus.attach();
    // A snapshot of the region above the sectors, compared after the run.
    std::vector<std::uint8_t> loader = memory(board, 0xF000, 0x1000);
    CliRun run = runCli({"write", "--force", withBytesAt(*this, board, 0xF800)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(memory(board, 0xF000, 0x1000), loader);
    for (const CallRecord& call : bus.callLog()) {
        if (call.function == ApiFunction::Dnload) {
            // Above 0xF000 lie only the erase requests (0xFFFE, 0xFFFD), each with the 2-byte key.
            EXPECT_TRUE(call.blockNumber < 0xF000 || call.length == 2) << call.blockNumber;
        }
    }
}

// Two records that give one address different values: the later one wins, and the user hears of it.
TEST_F(CliTest, BytesGivenTwiceWithDifferentValuesAreAWarning) {
    // C000h gets 1,2,3; the second record gives C001h 9 and C002h 3 again, so exactly one byte
    // differs, the first at C001h.
    bus.attach();
    const std::string file =
        recordsFile("twice.s19", support::s1Record(0xC000, {1, 2, 3}) + support::s1Record(0xC001, {9, 3}));
    // --dry-run is enough: the overlap is found while reading the file, before any download.
    CliRun run = runCli({"write", "-s", "2", "--dry-run", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: 1 byte of the file is given more than once with different values (the "
                           "first at C001h)"),
              std::string::npos)
        << run.err;
}

TEST_F(CliTest, DryRunOpensAndChecksButSendsNoDownload) {
    DeviceId board = bus.attach();
    std::string file = firmwareFile(board, "firmware.s19");
    // The board starts in dfuERROR, so the dry run must still clear it to open and check the
    // board.
    bus.setState(board, dfuERROR, DFU_STATUS_errWRITE);
    std::vector<std::uint8_t> before = memory(board, 0xC000, 0x3000);
    bus.clearLog();
    CliRun run = runCli({"--json", "write", "--dry-run", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Not one block is downloaded, and the flash is unchanged below.
    EXPECT_EQ(downloadCount(), 0u);
    EXPECT_EQ(memory(board, 0xC000, 0x3000), before);
    // Opened and brought out of dfuERROR to dfuIDLE: the clear was sent.
    std::vector<CallRecord> log = bus.callLog();
    EXPECT_TRUE(std::ranges::any_of(
        log, [](const CallRecord& call) { return call.function == ApiFunction::Clrstatus; }));
    EXPECT_NE(bus.status(board).bState, dfuERROR);
    Json result = run.resultOf("0-1");
    EXPECT_EQ(result["outcome"], "planned");
    // 0x100 bytes of pattern per sector, plus the firmware's strings and information block in sector 1.
    const Json& plan = result["plan"];
    ASSERT_EQ(plan["sectors"].size(), 2u) << plan;
    EXPECT_EQ(plan["sectors"][0]["sector"], 1);
    EXPECT_EQ(plan["sectors"][0]["start"], 0xE000);
    EXPECT_EQ(plan["sectors"][0]["end"], 0xEFFF);
    // 49152 is C000h and 57343 is DFFFh; 256 bytes in 32 blocks makes 8 bytes a block, the unit
    // used in the totals below.
    EXPECT_EQ(plan["sectors"][1],
              Json::parse(R"({"sector":2,"start":49152,"end":57343,"blocks":32,"bytes":256})"));
    const std::uint64_t sector1Blocks = plan["sectors"][0]["blocks"];
    // Sector 1's block count depends on the firmware, so the totals are built from it: blocks plus
    // 32, and bytes as blocks times 8.
    EXPECT_EQ(plan["blocks"], sector1Blocks + 32);
    EXPECT_EQ(plan["bytes"], (sector1Blocks + 32) * 8);

    // The same plan as text, without --json, printed on standard output.
    CliRun text = runCli({"write", "--dry-run", file});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("0-1: plan: sector 1 (E000h-EFFFh): erase, program " +
                            std::to_string(sector1Blocks) + " blocks"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("sector 2 (C000h-DFFFh): erase, program 32 blocks (256 bytes); nothing erased or "
                            "programmed (--dry-run)"),
              std::string::npos)
        << text.out;
}

TEST_F(CliTest, VerifyCatchesOneFlippedBitAndNamesItsAddress) {
    DeviceId board = bus.attach();
    std::string file = firmwareFile(board, "firmware.s19");
    srec::FlashImage image = firmwareImage(board);
    // The simulated board flips bit 0 of the byte at C013h when it is programmed, so the read-back
    // gives expected XOR 01h.
    bus.corruptProgrammedByte(board, 0xC013);
    CliRun run = runCli({"--json", "write", file});
    // Exit code 5 marks a verify mismatch.
    EXPECT_EQ(run.exitCode, 5) << run.err;
    Json result = run.resultOf("0-1");
    EXPECT_EQ(result["outcome"], "verify-mismatch");
    EXPECT_EQ(result["verify"]["differing"], 1);
    EXPECT_EQ(result["verify"]["first_address"], 0xC013);
    EXPECT_EQ(result["verify"]["expected"], image[0xC013]);
    EXPECT_EQ(result["verify"]["actual"], image[0xC013] ^ 0x01);
    const std::string message = result["message"].get<std::string>();
    // 12288 is 3000h, every byte of both sectors read back.
    EXPECT_NE(message.find("1 of 12288 bytes differ"), std::string::npos);
    // Room for the formatted address and two hex bytes with the fixed text.
    char bytes[40];
    std::snprintf(bytes, sizeof bytes, "C013h: expected %02Xh, read %02Xh.", image[0xC013],
                  image[0xC013] ^ 0x01);
    EXPECT_NE(message.find(bytes), std::string::npos) << message;

    // The same fault is set up for a run with --no-verify: it ends 0 and its result has no verify
    // object.
    bus.corruptProgrammedByte(board, 0xC013);
    CliRun unverified = runCli({"--json", "write", "--no-verify", file});
    EXPECT_EQ(unverified.exitCode, 0) << "without verify the fault goes unseen";
    EXPECT_TRUE(unverified.resultOf("0-1")["verify"].is_null());
}

TEST_F(CliTest, FourBoardsInParallelOneFailingLeavesTheOthersWritten) {
    std::vector<DeviceId> boards;
    for (int i = 0; i < 4; ++i) {
        boards.push_back(bus.attach());
    }
    std::string file = firmwareFile(boards[0], "firmware.s19");
    srec::FlashImage image = firmwareImage(boards[0]);
    // Only the third board, 0-3, has a request stalled; the run as a whole ends with 1.
    bus.stallRequest(boards[2], 60);
    CliRun run = runCli({"--json", "write", "--all", file});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        std::string name = "0-" + std::to_string(i + 1);
        Json result = run.resultOf(name);
        EXPECT_EQ(result["outcome"], i == 2 ? "failed" : "done") << name;
        if (i != 2) {
            std::vector<std::uint8_t> device = memory(boards[i], 0xC000, 0x3000);
            // Each board that did not fail holds the whole image from C000h, so the failure of one
            // did not cut the others short.
            EXPECT_TRUE(std::equal(device.begin(), device.end(), image.begin() + 0xC000)) << name;
        }
    }
    std::vector<Json> summaries = run.events("summary");
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["exit_code"], 1);
    // One summary counts the outcomes over all four boards.
    EXPECT_EQ(summaries[0]["outcomes"], Json::parse(R"({"done":3,"failed":1})"));
}

TEST_F(CliTest, SeveralBoardsByNameRunEachOnceAndTheOthersNot) {
    std::vector<DeviceId> boards{bus.attach(), bus.attach(), bus.attach()};
    std::string file = firmwareFile(boards[0], "firmware.s19");
    // 0-3 is named twice and runs once; 0-2 is not named and is not touched.
    CliRun run = runCli({"--json", "write", "-d", "0-3", "-d", "0-1", "-d", "0-3", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.events("result").size(), 2u);
    // 2 erases: one for each sector, as the file has data in both.
    EXPECT_EQ(bus.eraseCount(boards[0]), 2u);
    EXPECT_EQ(bus.eraseCount(boards[1]), 0u);
    // 0-3 also has 2, not 4, so its second -d did not run it again.
    EXPECT_EQ(bus.eraseCount(boards[2]), 2u);
}

TEST_F(CliTest, JsonResultCountsTheRequestsThatTheLibrarySaw) {
    DeviceId board = bus.attach();
    std::string file = firmwareFile(board, "firmware.s19");
    bus.clearLog();
    CliRun run = runCli({"--json", "write", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Every line on standard output is an event; nothing else is there.
    std::vector<Json> events = run.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "summary");
    Json result = run.resultOf("0-1");
    // For each function the requests in the log are counted and must equal the result's count
    // under the function's name.
    for (ApiFunction function : {ApiFunction::Open, ApiFunction::Close, ApiFunction::Upload,
                                 ApiFunction::Dnload, ApiFunction::Getstatus, ApiFunction::Abort}) {
        std::size_t logged = 0;
        for (const CallRecord& call : bus.callLog()) {
            logged += call.function == function ? 1 : 0;
        }
        EXPECT_EQ(result["requests"][qv8dfu::sim::functionName(function)], logged)
            << qv8dfu::sim::functionName(function);
    }
    // The bytes moved: every programmed block (the downloads but the two erases) and the read-back.
    EXPECT_EQ(result["bytes"], (result["requests"]["QVDFU_Dnload"].get<int>() - 2) * 8 + 0x3000);
    // Only the order of the statistics is checked, since the times depend on the machine.
    const Json& trips = result["round_trip_ms"];
    EXPECT_LE(trips["median"].get<double>(), trips["p95"].get<double>());
    EXPECT_LE(trips["p95"].get<double>(), trips["max"].get<double>());
    EXPECT_GT(trips["max"].get<double>(), 0.0);
    EXPECT_TRUE(result.contains("poll_timeout_ms"));
}

TEST_F(CliTest, AnnouncedPollTimeoutsAreWaitedFor) {
    // The simulated board announces 200 ms after an erase request and 1 ms after each programmed
    // block.
    qv8dfu::sim::DeviceSpec spec;
    spec.erasePollTimeoutMs = 200;
    spec.programPollTimeoutMs = 1;
    DeviceId board = bus.attach(spec);
    // Nine bytes take two 8-byte blocks, 8 and 1.
    std::string file = recordsFile("small.s19", support::s1Record(0xC000, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    CliRun run = runCli({"--json", "write", "-s", "2", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Json result = run.resultOf("0-1");
    // One erase of 200 ms and two blocks of 1 ms each.
    EXPECT_EQ(result["poll_timeout_ms"]["announced"], 202.0);
    // Each wait is measured from the start of its sleep, which comes a few microseconds after its
    // deadline was set (more under the sanitizers): a hair less than announced, never whole milliseconds.
    EXPECT_GE(result["poll_timeout_ms"]["waited"].get<double>(), 201.9);
    // Only sector 2 is written, so one erase.
    EXPECT_EQ(bus.eraseCount(board), 1u);
}

}  // namespace
}  // namespace clitest
