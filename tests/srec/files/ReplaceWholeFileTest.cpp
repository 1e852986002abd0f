// SPDX-License-Identifier: MIT
// A file replaced whole or not at all: never written in place, where a crash would leave it half written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "srec/FileError.h"
#include "srec/files/SaveWholeFile.h"
#include "support/Files.h"

namespace srec::test {
namespace {

using files::replaceWholeFile;
using support::readFile;
using support::TemporaryFolder;
using support::writeFile;

// The message of the FileError that replacing the file throws, or "" when it throws none.
std::string failureOf(const std::string& fileName, const std::string& contents) {
    try {
        replaceWholeFile(fileName, contents);
    } catch (const FileError& error) {
        return error.what();
    }
    return {};
}

TEST(ReplaceWholeFile, PutsANewFileInTheOldOnesPlaceAndLeavesNothingElse) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("counter");
    writeFile(fileName, "41\n");

    EXPECT_EQ(failureOf(fileName, "42\n"), "");
    EXPECT_EQ(readFile(fileName), "42\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"counter"});
}

TEST(ReplaceWholeFile, MakesAFileThatIsNotThere) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("counter");
    EXPECT_EQ(failureOf(fileName, "1\n"), "");
    EXPECT_EQ(readFile(fileName), "1\n");
}

// A new file would take one of the names and leave the other with the old contents.
TEST(ReplaceWholeFile, RefusesAFileWithSeveralNamesAndLeavesEachAsItWas) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("counter");
    const std::string otherName = folder.file("other-name");
    writeFile(fileName, "41\n");
    std::filesystem::create_hard_link(fileName, otherName);

    EXPECT_EQ(failureOf(fileName, "42\n"),
              "Cannot write file " + fileName + ": it has 2 names (hard links), which a new file would part");
    EXPECT_EQ(readFile(fileName), "41\n");
    EXPECT_EQ(readFile(otherName), "41\n");
    EXPECT_TRUE(std::filesystem::equivalent(fileName, otherName));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"counter", "other-name"}));
}

#ifndef _WIN32
TEST(ReplaceWholeFile, RefusesADevice) {
    EXPECT_EQ(failureOf("/dev/null", "1\n"), "Cannot write file /dev/null: it is not a regular file");
}
#endif

}  // namespace
}  // namespace srec::test
