// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "SrecTestSupport.h"
#include "srec/FileError.h"
#include "srec/S19Reader.h"
#include "srec/S19Writer.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Saving on every system: names as the user typed them (UTF-8), line ends written exactly as the
// format has them, and failures that leave nothing behind.
namespace srec::test {
namespace {

// Saves sector 1 (9,738 bytes) as `fileName` and expects a FileError with exactly `message`.
void expectSaveFails(const std::string& fileName, const std::string& message) {
    try {
        WriteS19File(patternImage(), fileName, 0xE000, 4096);
        ADD_FAILURE() << "no FileError for " << fileName;
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

TEST(SaveRefused, FolderThatDoesNotExist) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("missing/saved.s19");
    expectSaveFails(fileName, "Cannot create file " + fileName);
    EXPECT_TRUE(folder.entries().empty());
}

TEST(SaveRefused, NameWithoutAFileName) {
    TemporaryFolder folder;
    for (const std::string& fileName : {std::string(), folder.file("missing/")}) {
        expectSaveFails(fileName, "Cannot create file " + fileName);
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST(SaveRefused, NameOfAFolder) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    std::filesystem::create_directory(fileName);
    expectSaveFails(fileName, "Cannot create file " + fileName);
    EXPECT_TRUE(std::filesystem::is_directory(fileName));
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"saved.s19"});
}

TEST(Save, EveryLineEndsInOneCarriageReturnAndLineFeed) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    WriteS19File(patternImage(), fileName, 0xE000, 4096);
    const std::string saved = readFile(fileName);
    // 128 data records, each ended by CR LF, and the end record, which ends the file.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 128);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\r'), 128);
    for (std::size_t at = saved.find('\n'); at != std::string::npos; at = saved.find('\n', at + 1)) {
        ASSERT_GT(at, 0u);
        ASSERT_EQ(saved[at - 1], '\r') << "at byte " << at;
    }
    EXPECT_EQ(saved.find("\r\r"), std::string::npos);
    EXPECT_EQ(saved, formatS19(patternImage(), 0xE000, 4096));
}

// Names as the window and the command line hand them over: UTF-8, whatever the system's own code page.
struct UnicodeCase {
    const char* label;
    std::u8string name;
};

void PrintTo(const UnicodeCase& unicodeCase, std::ostream* out) {
    *out << unicodeCase.label;
}

class UnicodeName : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodeName, IsSavedAndReadUnderThatName) {
    TemporaryFolder folder;
    const std::u8string& name = GetParam().name;
    const std::string fileName = folder.file("") + std::string(name.begin(), name.end());
    WriteS19File(patternImage(), fileName, 0xE000, 4096);

    // The folder holds exactly that name, and nothing else.
    const std::filesystem::path expected = folder.path() / name;
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);

    // Saved again over itself, then read back by the same name.
    WriteS19File(patternImage(), fileName, 0xE000, 4096);
    FlashImage image = blankImage();
    RecordingFaults faults;
    EXPECT_TRUE(ReadS19File(image, fileName, faults));
    EXPECT_TRUE(faults.messages.empty());
    EXPECT_TRUE(std::equal(image.begin() + 0xE000, image.begin() + 0xF000, patternImage().begin() + 0xE000));
}

INSTANTIATE_TEST_SUITE_P(Names, UnicodeName,
                         ::testing::Values(UnicodeCase{"Latin1Letters", u8"Gr\u00fc\u00dfe.s19"},
                                           UnicodeCase{"OutsideEvery8BitCodePage", u8"\u677f\u5b50.s19"},
                                           UnicodeCase{"SurrogatePair", u8"rocket \U0001F680.s19"},
                                           UnicodeCase{"SeveralScripts",
                                                       u8"\u00e9t\u00e9 \u0394 \u05d0.s19"}),
                         [](const ::testing::TestParamInfo<UnicodeCase>& paramInfo) {
                             return std::string(paramInfo.param.label);
                         });

// Each name of a file with several must show the new contents: the file is written in place.
TEST(Save, AFileWithSeveralNamesIsWrittenInPlaceForEveryName) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    const std::string otherName = folder.file("other-name.s19");
    writeFile(fileName, "earlier");
    std::filesystem::create_hard_link(fileName, otherName);

    WriteS19File(patternImage(), fileName, 0xE000, 32);

    EXPECT_EQ(readFile(otherName), formatS19(patternImage(), 0xE000, 32));
    EXPECT_TRUE(std::filesystem::equivalent(fileName, otherName));
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"other-name.s19", "saved.s19"}));
}

TEST(Save, ANameThatIsNotUtf8IsNotWritten) {
    TemporaryFolder folder;
    // Appended as bytes: a path object would convert them.
    const std::string fileName = folder.file("") + "bad\xff\xfe.s19";
#ifdef _WIN32
    expectSaveFails(fileName, "Cannot create file " + fileName);
    EXPECT_TRUE(folder.entries().empty());
#else
    // POSIX names are bytes: any of them is a name.
    WriteS19File(patternImage(), fileName, 0xE000, 32);
    EXPECT_EQ(readFile(fileName), formatS19(patternImage(), 0xE000, 32));
#endif
}

#ifdef _WIN32
// Windows-only conditions; their POSIX counterparts (permissions, owner, extended attributes, several
// names) are in the POSIX tests.
std::wstring wideName(const std::string& fileName) {
    return std::filesystem::path(std::u8string(fileName.begin(), fileName.end())).wstring();
}

TEST(Save, AReadOnlyFileIsRefusedBeforeAnythingIsWritten) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    writeFile(fileName, "earlier");
    ASSERT_TRUE(SetFileAttributesW(wideName(fileName).c_str(), FILE_ATTRIBUTE_READONLY));
    expectSaveFails(fileName, "Cannot create file " + fileName);
    EXPECT_EQ(readFile(fileName), "earlier");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"saved.s19"});
    SetFileAttributesW(wideName(fileName).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Save, TheReplacedFileKeepsItsAttributes) {
    TemporaryFolder folder;
    const std::string fileName = folder.file("saved.s19");
    writeFile(fileName, "earlier");
    ASSERT_TRUE(SetFileAttributesW(wideName(fileName).c_str(), FILE_ATTRIBUTE_HIDDEN));
    WriteS19File(patternImage(), fileName, 0xE000, 32);
    EXPECT_EQ(readFile(fileName), formatS19(patternImage(), 0xE000, 32));
    const DWORD attributes = GetFileAttributesW(wideName(fileName).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"saved.s19"});
}
#endif

}  // namespace
}  // namespace srec::test
