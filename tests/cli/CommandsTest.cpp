// SPDX-License-Identifier: MIT
// Each command's main path and its failures, as exit codes and messages, on the simulated bus.
#include <functional>
#include <sstream>

#include "CliFixture.h"
#include "srec/S19Reader.h"
#include "uQV8DFU.h"

namespace clitest {
namespace {

using qv8dfu::sim::ApiFunction;
using qv8dfu::sim::DeviceSpec;

// A board spec that keeps every default except its flash size in KB.
DeviceSpec boardOf(unsigned flashKb) {
    DeviceSpec spec;
    spec.flashKb = flashKb;
    return spec;
}

// One row of the table: a named setup and the exit code and error text it must end with.
struct ExitCase {
    const char* name;
    // Attaches the boards, injects faults and gives the arguments.
    std::function<std::vector<std::string>(CliTest&)> arrange;
    int exitCode;
    // A text that standard error must hold.
    const char* error;
};

// The fixture gives each row a fresh bus and folder; the parameter interface feeds it the row.
class ExitCodes : public CliTest, public ::testing::WithParamInterface<ExitCase> {};

// The check is a substring search, so a row names only the distinctive part of its message.
TEST_P(ExitCodes, EndWithTheDocumentedCodeAndSayWhy) {
    const ExitCase& c = GetParam();
    std::vector<std::string> arguments = c.arrange(*this);
    CliRun run = runCli(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << "standard error:\n" << run.err;
}

// Fixtures: one 16 KB board, two, or one of 8 KB.
std::vector<std::string> oneBoard(CliTest& t, std::vector<std::string> arguments) {
    // Attaches one board with the default spec and passes the arguments through unchanged.
    t.bus.attach();
    return arguments;
}

// In this table, usage errors end with 2, file errors with 3, a board that cannot be reached or
// chosen with 4, and a failure during the transfer with 1.
const ExitCase kExitCases[] = {
    {"UnknownCommand", [](CliTest&) { return std::vector<std::string>{"flash"}; }, 2, "flash"},
    {"NoCommand", [](CliTest&) { return std::vector<std::string>{}; }, 2, "no command given"},
    {"WriteWithoutFile", [](CliTest& t) { return oneBoard(t, {"write"}); }, 2, "FILE"},
    {"EraseWithoutSectors", [](CliTest& t) { return oneBoard(t, {"erase"}); }, 2, "--sectors"},
    {"ReadWithoutOutput", [](CliTest& t) { return oneBoard(t, {"read"}); }, 2, "--output"},
    {"SectorsNotOneOrTwo",
     [](CliTest& t) {
         // Only sectors 1 and 2 are accepted, so 3 is rejected before any board is touched.
         return oneBoard(t, {"erase", "-s", "3"});
     },
     2, "-s takes 1, 2"},
    {"ReadFromTwoBoards",
     [](CliTest& t) {
         // Both boards exist, so each -d would match one; the read is refused only because a
         // single file cannot hold two boards.
         t.bus.attach();
         t.bus.attach();
         return std::vector<std::string>{"read", "-d", "0-1", "-d", "0-2", "-o", t.folder.file("x.s19")};
     },
     2, "-d (--device) is given 2 times; give it once: this command saves one board into one file"},
    {"SectorTwoOnAnEightKilobyteBoard",
     [](CliTest& t) {
         // An 8 KB board has no sector 2, so erasing it is a usage error rather than a board
         // failure.
         t.bus.attach(boardOf(8));
         return std::vector<std::string>{"erase", "-s", "2"};
     },
     2, "no sector 2"},
    {"NoBoard", [](CliTest&) { return std::vector<std::string>{"info"}; }, 4, "no DFU loader is attached"},
    {"TwoBoardsWithoutSelection",
     [](CliTest& t) {
         // With two boards and no -d, info cannot choose one; the message must name the second
         // board's port path among the choices.
         t.bus.attach();
         t.bus.attach();
         return std::vector<std::string>{"info"};
     },
     4, "0-2"},
    {"SelectionMatchesNoBoard",
     [](CliTest& t) {
         // One board sits at 0-1, so a selection of 3-1 matches nothing and ends with 4.
         return oneBoard(t, {"info", "-d", "3-1"});
     },
     4, "-d 3-1 matches no board"},
    {"AccessDenied",
     [](CliTest& t) {
         // Fails the first Open call with access denied; the message must carry the code's name
         // and the advice about the udev rule.
         t.bus.failCall(ApiFunction::Open, 1, QVDFU_ERROR_ACCESS_DENIED);
         return oneBoard(t, {"info"});
     },
     4, "QVDFU_ERROR_ACCESS_DENIED: This user may not open the device. Install the udev rule"},
    {"Busy",
     [](CliTest& t) {
         // A busy device is reported through the same exit code as a denied one.
         t.bus.failCall(ApiFunction::Open, 1, QVDFU_ERROR_BUSY);
         return oneBoard(t, {"info"});
     },
     4, "QVDFU_ERROR_BUSY"},
    {"WriteFileMissing",
     [](CliTest& t) {
         // The file name is only built in the folder and never created.
         return oneBoard(t, {"write", t.folder.file("none.s19")});
     },
     3, "none.s19: cannot open the file"},
    {"WriteFileWithBadRecord",
     [](CliTest& t) {
         // "S1070000" is eight characters, so the first Z is character 9; the message names the
         // file, the line and that character.
         return oneBoard(t, {"write", t.recordsFile("bad.s19", "S1070000ZZ\r\n")});
     },
     3, "bad.s19, line 1: character 9 ('Z') is not a hexadecimal digit"},
    {"WriteFileWithoutData",
     [](CliTest& t) {
         // An S0 header and an S9 end record alone are well formed but carry no data records.
         return oneBoard(t, {"write", t.recordsFile("empty.s19", "S0030000FC\r\nS9030000FC\r\n")});
     },
     3, "empty.s19: the file holds no data"},
    {"WriteRawBinaryWithoutBase",
     [](CliTest& t) {
         // The .bin name makes the file raw binary, which has no addresses of its own.
         return oneBoard(t, {"write", t.recordsFile("image.bin", "\x01\x02")});
     },
     3, "image.bin: a raw binary file carries no addresses"},
    {"WriteFileOfUnknownFormat",
     [](CliTest& t) {
         // The .txt extension matches no known format; the file is empty, and only its name must
         // appear in the error.
         return oneBoard(t, {"write", t.recordsFile("image.txt", "")});
     },
     3, "image.txt"},
    {"ReadIntoMissingFolder",
     [](CliTest& t) {
         // The parent folders do not exist, so creating the output file fails with exit code 3.
         return oneBoard(t, {"read", "-o", t.folder.file("no/such/folder.s19")});
     },
     3, "Cannot create file"},
    {"ReadIntoAnotherFormatsName",
     [](CliTest& t) {
         // A read saves only S-records, so a .hex output name is refused.
         return oneBoard(t, {"read", "-o", t.folder.file("flash.hex")});
     },
     3, "flash.hex: images are saved as S-records only"},
    {"ProgrammingStalls",
     [](CliTest& t) {
         // The firmware file is made before the stall is set up, so building it does not count
         // toward the stalled request.
         qv8dfu::sim::DeviceId board = t.bus.attach();
         std::string file = t.firmwareFile(board, "firmware.s19");
         // Information read, open, idle, erase and its checks: the stall comes while programming.
         t.bus.stallRequest(board, 40);
         return std::vector<std::string>{"write", file};
     },
     1, "QVDFU_ERROR_STALL"},
    {"BoardUnpluggedWhileWriting",
     [](CliTest& t) {
         qv8dfu::sim::DeviceId board = t.bus.attach();
         std::string file = t.firmwareFile(board, "firmware.s19");
         // The board vanishes in the middle of the write; the message must name the code and tell
         // the user to plug it in again.
         t.bus.vanishAfter(board, 30);
         return std::vector<std::string>{"write", file};
     },
     1, "QVDFU_ERROR_DEVICE_GONE: The device was unplugged or reset while in use. Plug it in again"},
};

// Names each test after its row; gtest accepts only letters, digits and underscores here, so every
// row name must be unique and follow that.
INSTANTIATE_TEST_SUITE_P(Cli, ExitCodes, ::testing::ValuesIn(kExitCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Three boards take ports 0-1, 0-2 and 0-3 in the order they are attached; the middle one has
// another product ID, so only 0-1 and 0-3 are listed.
TEST_F(CliTest, ListPrintsEveryLoaderWithItsPortPathAndLeavesOutOtherDevices) {
    bus.attach();
    DeviceSpec other;
    other.productId = 0x1234;
    bus.attach(other);
    bus.attach();
    CliRun run = runCli({"--json", "list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Json> boards = run.events("board");
    ASSERT_EQ(boards.size(), 2u) << run.out;
    EXPECT_EQ(boards[0]["port_path"], "0-1");
    EXPECT_EQ(boards[1]["port_path"], "0-3");
    EXPECT_EQ(boards[0]["product"], "Vondrel Demo Board");
    EXPECT_EQ(boards[0]["vendor_id"], 0x7A0D);
}

// A flash size out of range is taken as 16 KB, as the window does, and said once as a warning.
TEST_F(CliTest, InfoWarnsOfAFlashSizeOutOfRange) {
    // 255 KB is out of range: info still succeeds, and the only text on standard error is that
    // warning.
    const qv8dfu::sim::DeviceId board = bus.attach(boardOf(255));
    CliRun run = runCli({"info"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "warning: 0-1: Error: Incorrect flash size. (Defaulted to 16kb)\n");
    // The second run, on a board with a valid size, must write nothing to standard error, so the
    // warning comes only from the bad size.
    bus.detach(board);
    bus.attach(boardOf(16));
    EXPECT_EQ(runCli({"info"}).err, "");
}

TEST_F(CliTest, ListWithoutBoardsSaysSoAndSucceeds) {
    // Unlike info, which ends with 4 when no board is attached, list succeeds, prints nothing and
    // gives a warning.
    CliRun run = runCli({"list"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(run.err, "warning: no DFU loader is attached\n");
}

// A file name need not be UTF-8 (a name in another encoding); its bytes must not break the JSON lines.
TEST_F(CliTest, JsonLinesStayJsonWhenAFileNameIsNotUtf8) {
    bus.attach();
    // 0xFC alone is not valid UTF-8 and the file does not exist, so the write fails with 3; the
    // summary's error must carry U+FFFD in place of that byte.
    CliRun run = runCli({"--json", "write", "Lesung-\xFC.s19"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    std::vector<Json> summary = run.events("summary");
    ASSERT_EQ(summary.size(), 1u) << run.out;
    EXPECT_NE(summary[0]["error"].get<std::string>().find("Lesung-\uFFFD.s19"), std::string::npos)
        << summary[0].dump();
}

TEST_F(CliTest, PortPathStaysWithThePortAcrossAReplug) {
    // The first board leaves port 0-1, and the third board is plugged into it; the list shows the
    // board on 0-2 first and the new one on 0-1 second.
    qv8dfu::sim::DeviceId first = bus.attach();
    bus.attach();
    bus.detach(first);
    bus.attach();  // takes the port that the first board left
    CliRun run = runCli({"--json", "list"});
    std::vector<Json> boards = run.events("board");
    ASSERT_EQ(boards.size(), 2u);
    EXPECT_EQ(boards[0]["port_path"], "0-2");
    EXPECT_EQ(boards[1]["port_path"], "0-1");
}

// The second board has 32 KB: sector 1 starts at E000h (57344) with 4096 bytes, and sector 2
// starts at 8000h (32768) with 24576 bytes, ending just below sector 1.
TEST_F(CliTest, InfoGivesProductVersionSizeAndSectorMapOfTheChosenBoard) {
    bus.attach();
    DeviceSpec second;
    second.product = "Second Board";
    second.version = "Loader V2.5";
    second.flashKb = 32;
    bus.attach(second);
    CliRun run = runCli({"--json", "info", "-d", "0-2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Json> boards = run.events("board");
    ASSERT_EQ(boards.size(), 1u);
    const Json& information = boards[0]["information"];
    EXPECT_EQ(information["product"], "Second Board");
    EXPECT_EQ(information["version"], "Loader V2.5");
    EXPECT_EQ(information["flash_size"], "32kb");
    EXPECT_EQ(
        information["sectors"],
        Json::parse(R"([{"sector":1,"start":57344,"size":4096},{"sector":2,"start":32768,"size":24576}])"));
}

TEST_F(CliTest, ReadSavesTheTickedSectorsAsTheDeviceHoldsThem) {
    qv8dfu::sim::DeviceId board = bus.attach();
    // The poked bytes make the device differ from an erased one, so the saved file must carry
    // them.
    bus.poke(board, 0xC100, {0x12, 0x34, 0x56});
    std::string path = folder.file("read.s19");
    CliRun run = runCli({"read", "-o", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // Fails the test on any fault the reader reports, so a bad saved file cannot pass unnoticed.
    struct NoFault final : srec::FaultReporter {
        void showFault(const std::string& message) override { ADD_FAILURE() << message; }
    } faults;
    srec::FlashImage image;
    ASSERT_TRUE(srec::ReadS19File(image, path, faults));
    std::vector<std::uint8_t> device = memory(board, 0xC000, 0x3000);
    // The image is indexed by address, so its bytes from C000h are compared with the device's
    // 3000h bytes up to EFFFh.
    EXPECT_TRUE(std::equal(device.begin(), device.end(), image.begin() + 0xC000));
    // The image holds FFh wherever the file has no data, so FFh at BFFFh shows that nothing below
    // C000h was written.
    EXPECT_EQ(image[0xBFFF], 0xFF) << "nothing below sector 2 is saved";
}

TEST_F(CliTest, WriteProgramsTheFileAndVerifiesIt) {
    qv8dfu::sim::DeviceId board = bus.attach();
    std::string file = firmwareFile(board, "firmware.s19");
    srec::FlashImage expected = firmwareImage(board);
    CliRun run = runCli({"--json", "write", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::uint8_t> device = memory(board, 0xC000, 0x3000);
    // Programming must leave the device's C000h to EFFFh equal to the image that was saved as the
    // file.
    EXPECT_TRUE(std::equal(device.begin(), device.end(), expected.begin() + 0xC000));
    Json result = run.resultOf("0-1");
    EXPECT_EQ(result["outcome"], "done");
    EXPECT_EQ(result["verify"]["matches"], true);
    // 3000h is 12288 bytes, both sectors from C000h to EFFFh, read back and compared.
    EXPECT_EQ(result["verify"]["bytes_compared"], 0x3000);
    // Two erases, one for each sector of the file.
    EXPECT_EQ(bus.eraseCount(board), 2u);
}

TEST_F(CliTest, VerifyAloneReportsAMatchAndSendsNoDownload) {
    qv8dfu::sim::DeviceId board = bus.attach();
    std::string path = folder.file("now.s19");
    ASSERT_EQ(runCli({"read", "-o", path}).exitCode, 0);
    // Clears the calls of the read so that downloadCount covers only the verify.
    bus.clearLog();
    CliRun run = runCli({"--json", "verify", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(downloadCount(), 0u);
    EXPECT_EQ(run.resultOf("0-1")["verify"]["differing"], 0);
    // Changing one byte at C000h makes verify end with 5 and report that byte as the first address
    // that differs.
    bus.poke(board, 0xC000, {0x00});
    CliRun changed = runCli({"--json", "verify", path});
    EXPECT_EQ(changed.exitCode, 5);
    EXPECT_EQ(changed.resultOf("0-1")["verify"]["first_address"], 0xC000);
}

TEST_F(CliTest, EraseErasesOnlyTheNamedSector) {
    qv8dfu::sim::DeviceId board = bus.attach();
    // The poked bytes in sector 2 must read FFh after the erase, while sector 1's copy taken
    // before it must stay the same.
    bus.poke(board, 0xC000, {0x01, 0x02});
    std::vector<std::uint8_t> sector1 = memory(board, 0xE000, 0x1000);
    CliRun run = runCli({"erase", "-s", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(memory(board, 0xC000, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(memory(board, 0xE000, 0x1000), sector1);
    EXPECT_EQ(bus.eraseCount(board), 1u);
}

TEST_F(CliTest, AFailureNamesTheBoardTheAddressTheCallAndItsCode) {
    qv8dfu::sim::DeviceId board = bus.attach();
    std::string file = firmwareFile(board, "firmware.s19");
    // The erase of sector 1, its first block, then the second block.
    bus.failCall(ApiFunction::Dnload, 3, QVDFU_ERROR_TIMEOUT);
    CliRun run = runCli({"--json", "write", file});
    EXPECT_EQ(run.exitCode, 1);
    Json result = run.resultOf("0-1");
    EXPECT_EQ(result["outcome"], "failed");
    EXPECT_EQ(result["error"]["call"], "QVDFU_Dnload");
    EXPECT_EQ(result["error"]["code"], "12340006h");
    EXPECT_EQ(result["error"]["name"], "QVDFU_ERROR_TIMEOUT");
    // Blocks are 8 bytes long, so the second block of sector 1 starts at E008h, and that is the
    // address the failure names.
    EXPECT_EQ(result["address"], 0xE008);
    EXPECT_NE(result["message"].get<std::string>().find("programming sector 1 failed at E008h"),
              std::string::npos)
        << result["message"];
}

// Each board's line says what was done; a table of every board follows. --quiet leaves both out.
TEST_F(CliTest, TextOutputSaysWhatWasDoneThenATableOfBoardsAndQuietLeavesThemOut) {
    // Only the first board's image is used, and --all writes the same file to both boards.
    qv8dfu::sim::DeviceId board = bus.attach();
    bus.attach();
    std::string file = firmwareFile(board, "firmware.s19");
    CliRun run = runCli({"write", "--all", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream text(run.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    // The expected 5 lines are one "wrote" line per board, a blank or separator line, the table
    // head and one row per board.
    ASSERT_EQ(lines.size(), 5u) << run.out;
    // The board lines are counted rather than indexed, so the test does not depend on which board
    // finishes first.
    for (const std::string name : {"0-1", "0-2"}) {
        const std::string done = name + ": wrote sectors 1 and 2 from " + file + " (";
        EXPECT_EQ(std::ranges::count_if(lines,
                                        [&](const std::string& line) {
                                            return line.starts_with(done) &&
                                                   line.ends_with("verified: every byte matches the file");
                                        }),
                  1)
            << run.out;
    }
    // The table's first words: its head, then each board and its result.
    auto firstWords = [](const std::string& line, std::size_t count) {
        std::istringstream stream(line);
        std::vector<std::string> found;
        for (std::string word; found.size() < count && stream >> word;) {
            found.push_back(word);
        }
        return found;
    };
    EXPECT_EQ(firstWords(lines[2], 5), (std::vector<std::string>{"board", "result", "seconds", "KiB/s"}));
    EXPECT_EQ(firstWords(lines[3], 2), (std::vector<std::string>{"0-1", "done"}));
    EXPECT_EQ(firstWords(lines[4], 2), (std::vector<std::string>{"0-2", "done"}));
    EXPECT_TRUE(run.err.empty()) << "no progress lines where standard error is not a terminal: " << run.err;

    // --quiet removes the board lines and the table, so standard output stays empty even though
    // the command succeeds.
    CliRun quiet = runCli({"--quiet", "write", "--all", file});
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_TRUE(quiet.out.empty()) << quiet.out;
}

// Progress counts the whole command: one total for every event (the bytes programmed and read back), in
// one unit, done never going back; the phases in their order, and no event without bytes.
TEST_F(CliTest, JsonProgressCountsTheWholeWriteAgainstOneTotal) {
    // Every progress event must belong to the one board, use bytes, and share the total that the
    // result gives as its bytes.
    qv8dfu::sim::DeviceId board = bus.attach();
    std::string file = firmwareFile(board, "firmware.s19");
    CliRun run = runCli({"--json", "write", file});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Json result = run.resultOf("0-1");
    std::vector<std::string> phases;
    std::uint64_t done = 0;
    for (const Json& progress : run.events("progress")) {
        EXPECT_EQ(progress["board"], "0-1");
        EXPECT_EQ(progress["unit"], "bytes") << progress;
        EXPECT_EQ(progress["total"], result["bytes"]) << progress;
        // done may repeat but never go back.
        EXPECT_GE(progress["done"].get<std::uint64_t>(), done) << progress;
        done = progress["done"].get<std::uint64_t>();
        // Only a change of phase is recorded, so a phase listed twice would mean it came back
        // after another.
        if (phases.empty() || phases.back() != progress["phase"]) {
            phases.push_back(progress["phase"]);
        }
    }
    // Each sector is erased and then programmed before the next one; verifying comes last.
    EXPECT_EQ(phases,
              (std::vector<std::string>{"erasing sector 1", "programming sector 1", "erasing sector 2",
                                        "programming sector 2", "verifying sector 1", "verifying sector 2"}));
}

// An erase alone moves no bytes: its progress counts sectors.
TEST_F(CliTest, JsonProgressOfAnEraseCountsSectors) {
    bus.attach();
    // Each sector gets one event, reported before it is erased: done is 0 of 2 and then 1 of 2.
    CliRun run = runCli({"--json", "erase", "-s", "1,2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Json> progress = run.events("progress");
    ASSERT_EQ(progress.size(), 2u) << run.out;
    EXPECT_EQ(progress[0],
              Json::parse(R"({"event":"progress","board":"0-1","phase":"erasing sector 1","done":0,)"
                          R"("total":2,"unit":"sectors"})"));
    EXPECT_EQ(progress[1]["done"], 1);
}

}  // namespace
}  // namespace clitest
