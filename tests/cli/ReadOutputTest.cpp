// SPDX-License-Identifier: MIT
// read checks the file that it will save before it asks the board for anything, and says why the file
// cannot be created.
#include <filesystem>
#include <functional>

#include "CliFixture.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace clitest {
namespace {

struct OutputCase {
    const char* name;
    // Arranges the folder and gives the name to save under.
    std::function<std::string(CliTest&)> arrange;
    // What standard error must hold after the name: the system's reason, in POSIX wording (Windows words
    // most reasons its own way, so those cases are POSIX only).
    const char* reason;
    bool needsPermissions;  // a case that root, who may write anywhere, cannot show
};

class ReadOutputChecks : public CliTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ReadOutputChecks, RefuseBeforeTheFirstRequestWithTheReason) {
    const OutputCase& c = GetParam();
#ifndef _WIN32
    if (c.needsPermissions && geteuid() == 0) {
        GTEST_SKIP() << "root may write to any folder";
    }
#endif
    bus.attach();
    const std::string name = c.arrange(*this);
    bus.clearLog();
    CliRun run = runCli({"--json", "read", "-o", name});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find(name + c.reason), std::string::npos) << run.err;
    EXPECT_TRUE(run.events("result").empty()) << run.out;
    EXPECT_TRUE(bus.callLog().empty()) << "no board is asked for anything";
}

#ifndef _WIN32
// A folder that this user may read but not write to.
std::string inReadOnlyFolder(CliTest& t) {
    std::filesystem::create_directory(t.folder.file("locked"));
    std::filesystem::permissions(t.folder.file("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    return t.folder.file("locked/flash.s19");
}
#endif

const OutputCase kOutputCases[] = {
    {"OtherFormatsName", [](CliTest& t) { return t.folder.file("flash.hex"); },
     ": images are saved as S-records only", false},
    {"NameOfAFolder",
     [](CliTest& t) {
         std::filesystem::create_directory(t.folder.file("taken.s19"));
         return t.folder.file("taken.s19");
     },
     ": Is a directory", false},
#ifndef _WIN32
    {"MissingFolder", [](CliTest& t) { return t.folder.file("no/such/flash.s19"); },
     ": No such file or directory", false},
    {"FolderIsAFile",
     [](CliTest& t) {
         support::writeFile(t.folder.file("plain"), "");
         return t.folder.file("plain/flash.s19");
     },
     ": Not a directory", false},
    {"UnwritableFolder", inReadOnlyFolder, ": Permission denied", true},
    {"UnwritableFile",
     [](CliTest& t) {
         const std::string file = t.folder.file("kept.s19");
         support::writeFile(file, "S9030000FC\r\n");
         std::filesystem::permissions(file, std::filesystem::perms::owner_read);
         return file;
     },
     ": Permission denied", true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cli, ReadOutputChecks, ::testing::ValuesIn(kOutputCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace clitest
