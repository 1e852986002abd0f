// SPDX-License-Identifier: MIT
// The command line's image files as files: the format chosen by the extension, reading that stays
// within a valid file's size and stops at the end record, raw binary placement, and saving a range.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "FifoWriter.h"
#include "ImageFileTestSupport.h"
#include "IntelHexInput.h"
#include "SRecordInput.h"
#include "SrecTestSupport.h"
#include "srec/ImageFile.h"

namespace srec::test {
namespace {

struct ExtensionCase {
    std::string fileName;
    std::optional<ImageFormat> format;
};

TEST(ImageFileFormat, ChosenByTheExtensionWithoutRegardToCase) {
    const std::vector<ExtensionCase> cases{
        {"board.s19", ImageFormat::SRecord},
        {"BOARD.S19", ImageFormat::SRecord},
        {"dir.x/a.srec", ImageFormat::SRecord},
        {"a.Mot", ImageFormat::SRecord},
        {"fw.hex", ImageFormat::IntelHex},
        {"fw.IHEX", ImageFormat::IntelHex},
        {"img.bin", ImageFormat::RawBinary},
        {"img.bin.txt", std::nullopt},
        {"s19", std::nullopt},
        {"board.elf", std::nullopt},
        {"board", std::nullopt},
        {"board.s19 ", std::nullopt},
    };
    for (const ExtensionCase& extensionCase : cases) {
        EXPECT_EQ(formatOfFileName(extensionCase.fileName), extensionCase.format) << extensionCase.fileName;
    }
}

TEST(ImageFileFormat, AnUnknownExtensionListsTheAcceptedOnes) {
    TemporaryFolder folder;
    writeFile(folder.file("board.elf"), "anything");
    EXPECT_TRUE(failsWith([&] { loadImageFile(folder.file("board.elf")); }, folder.file("board.elf"), 0,
                          "the extension does not name a known file format. Name the file with one of .s19, "
                          ".srec, .mot (S-record); .hex, .ihex (Intel HEX); .bin (raw binary)."));
}

struct FileCase {
    std::string name;
    std::string fileName;
    std::string contents;
    std::uint32_t base;
    std::vector<Stretch> given;
};

void PrintTo(const FileCase& fileCase, std::ostream* out) {
    *out << fileCase.name;
}

class ImageFileLoad : public ::testing::TestWithParam<FileCase> {};

TEST_P(ImageFileLoad, ReadsTheFormatOfTheExtension) {
    TemporaryFolder folder;
    writeFile(folder.file(GetParam().fileName), GetParam().contents);
    const LoadedImage image =
        loadImageFile(folder.file(GetParam().fileName), {.rawBinaryBase = GetParam().base});
    EXPECT_TRUE(givesExactly(image, GetParam().given));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFileLoad,
    ::testing::Values(
        FileCase{"SRecords",
                 "a.mot",
                 sRecord(1, 0xE000, 2, {1, 2}) + "\r\n" + sRecord(9, 0, 2) + "\r\n",
                 0x100,
                 {{0xE000, {1, 2}}}},
        FileCase{"IntelHex",
                 "a.ihex",
                 hexRecord(0, 0xD800, {3, 4}) + "\n" + hexRecord(1, 0) + "\n",
                 0x100,
                 {{0xD800, {3, 4}}}},
        FileCase{
            "RawBinaryAtItsBase", "a.bin", std::string("\x05\x00\xFF", 3), 0xE000, {{0xE000, {5, 0, 0xFF}}}},
        FileCase{"RawBinaryUpToTheLastAddress",
                 "a.bin",
                 std::string(0x100, '\x11'),
                 0xFF00,
                 {{0xFF00, std::vector<std::uint8_t>(0x100, 0x11)}}},
        FileCase{"RawBinaryOfTheWholeSpace",
                 "a.bin",
                 std::string(kFlashImageSize, '\x22'),
                 0,
                 {{0, std::vector<std::uint8_t>(kFlashImageSize, 0x22)}}}),
    CaseName());

// A file that gives no byte is no image to write: it is refused as a file error, not loaded as an empty
// image. The text readers still give an empty image for such a text.
TEST(ImageFileLoad, RefusesAFileThatHoldsNoData) {
    const std::string noRecordGivesAByte = "the file holds no data (none of its records gives a byte)";
    const struct {
        std::string fileName;
        std::string contents;
        std::string problem;
    } cases[]{
        {"empty.s19", "", noRecordGivesAByte},
        {"header-and-end.srec", sRecord(0, 0, 2, {'h'}) + "\r\n" + sRecord(9, 0, 2) + "\r\n",
         noRecordGivesAByte},
        {"blank-lines.mot", "\n\r\n\n", noRecordGivesAByte},
        {"record-without-data.s19", sRecord(1, 0xE000, 2) + "\n" + sRecord(9, 0, 2), noRecordGivesAByte},
        {"end-only.hex", hexRecord(1, 0) + "\n", noRecordGivesAByte},
        {"address-records-only.ihex", hexRecord(4, 0, {0, 0}) + "\n" + hexRecord(1, 0) + "\n",
         noRecordGivesAByte},
        {"empty.bin", "", "the file holds no data (it is empty)"},
    };
    for (const auto& emptyCase : cases) {
        TemporaryFolder folder;
        const std::string fileName = folder.file(emptyCase.fileName);
        writeFile(fileName, emptyCase.contents);
        EXPECT_TRUE(failsWith([&] { loadImageFile(fileName, {.rawBinaryBase = 0x1234}); }, fileName, 0,
                              emptyCase.problem + ". Check that this is the right file"));
    }
}

TEST(ImageFileRawBinary, RefusesBytesBeyondTheAddressSpace) {
    TemporaryFolder folder;
    writeFile(folder.file("a.bin"), std::string(0x101, '\0'));
    EXPECT_TRUE(failsWith([&] { loadImageFile(folder.file("a.bin"), {.rawBinaryBase = 0xFF00}); },
                          folder.file("a.bin"), 0,
                          "its 257 bytes placed at 0xFF00 do not all lie below 0x10000"));
    EXPECT_TRUE(failsWith([&] { placeRawBinary({}, 0x10001, "empty.bin"); }, "empty.bin", 0,
                          "its 0 bytes placed at 0x10001"));
}

// The largest files that the readers accept still hold every valid file of the least dense kind: each
// of the 65,536 addresses in its own one-byte record, with CR LF line ends.
std::string leastDenseSRecords() {
    std::string text = sRecord(0, 0, 2, std::vector<std::uint8_t>(252, 'h')) + "\r\n";
    for (std::uint32_t address = 0; address < kFlashImageSize; ++address) {
        text += sRecord(3, address, 4, {static_cast<std::uint8_t>(address * 3)}) + "\r\n";
    }
    return text + sRecord(6, kFlashImageSize, 3) + "\r\n" + sRecord(7, 0, 4) + "\r\n";
}

std::string leastDenseIntelHex() {
    std::string text = hexRecord(4, 0, {0, 0}) + "\r\n" + hexRecord(2, 0, {0, 0}) + "\r\n";
    for (std::uint32_t address = 0; address < kFlashImageSize; ++address) {
        text += hexRecord(0, static_cast<std::uint16_t>(address), {static_cast<std::uint8_t>(address * 3)}) +
                "\r\n";
    }
    return text + hexRecord(5, 0, {0, 0, 0, 0}) + "\r\n" + hexRecord(3, 0, {0, 0, 0, 0}) + "\r\n" +
           hexRecord(1, 0) + "\r\n";
}

struct LimitCase {
    std::string name;
    std::string fileName;
    // Made when the test runs, not when the tests are listed.
    std::string (*makeLeastDenseFile)();
    std::size_t limit;
};

void PrintTo(const LimitCase& limitCase, std::ostream* out) {
    *out << limitCase.name;
}

class ImageFileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ImageFileSizeLimit, HoldsTheLeastDenseValidFile) {
    TemporaryFolder folder;
    const std::string leastDenseFile = GetParam().makeLeastDenseFile();
    ASSERT_LE(leastDenseFile.size(), GetParam().limit);
    writeFile(folder.file(GetParam().fileName), leastDenseFile);
    const LoadedImage image = loadImageFile(folder.file(GetParam().fileName));
    ASSERT_EQ(image.givenCount(), kFlashImageSize);
    for (std::size_t address = 0; address < kFlashImageSize; ++address) {
        ASSERT_EQ(image.bytes[address], static_cast<std::uint8_t>(address * 3)) << address;
    }
}

// A larger regular file is refused before it is read: the file here is sparse and holds no records.
TEST_P(ImageFileSizeLimit, RefusesALargerFile) {
    TemporaryFolder folder;
    const std::string fileName = folder.file(GetParam().fileName);
    writeFile(fileName, "");
    std::filesystem::resize_file(fileName, GetParam().limit + 1);
    EXPECT_TRUE(failsWith([&] { loadImageFile(fileName); }, fileName, 0,
                          "bytes at most). Check that this is the right file"));
    std::filesystem::resize_file(fileName, GetParam().limit);
    EXPECT_TRUE(failsWith([&] { loadImageFile(fileName); }, fileName, 1, "longer than any record"));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageFileSizeLimit,
                         ::testing::Values(LimitCase{"SRecords", "big.s19", leastDenseSRecords,
                                                     detail::kSRecordLimits.fileBytes},
                                           LimitCase{"IntelHex", "big.hex", leastDenseIntelHex,
                                                     detail::kIntelHexLimits.fileBytes}),
                         CaseName());

TEST(ImageFileErrors, NameTheFileAndWhatToDo) {
    // The system's own words for a file that is not there.
#ifdef _WIN32
    const std::string missingFile = std::system_category().message(2);  // ERROR_FILE_NOT_FOUND
#else
    const std::string missingFile = "No such file or directory";
#endif
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.file("folder.s19"));
    EXPECT_TRUE(failsWith([&] { loadImageFile(folder.file("missing.hex")); }, folder.file("missing.hex"), 0,
                          "cannot open the file: " + missingFile + ". Check the name"));
    EXPECT_TRUE(failsWith([&] { loadImageFile(folder.file("folder.s19")); }, folder.file("folder.s19"), 0,
                          "this is a folder"));
}

// An image file error is a file error, so the program maps every file failure with one handler.
TEST(ImageFileErrors, AreFileErrors) {
    TemporaryFolder folder;
    EXPECT_THROW(loadImageFile(folder.file("missing.bin")), FileError);
}

// A pipe whose writer stays open after the end record: the reader returns at the end record instead
// of waiting for more.
TEST(ImageFileReading, StopsAtTheEndRecord) {
    struct PipeCase {
        std::string fileName;
        std::string records;
    };
    const std::vector<PipeCase> cases{
        {"pipe.s19", sRecord(1, 0x40, 2, {7}) + "\n" + sRecord(9, 0, 2) + "\n"},
        {"pipe.hex", hexRecord(0, 0x40, {7}) + "\n" + hexRecord(1, 0) + "\n"},
    };
    for (const PipeCase& pipeCase : cases) {
        TemporaryFolder folder;
        FifoWriter pipe(folder.file(pipeCase.fileName), pipeCase.records);
        auto loading = std::async(std::launch::async, [&] { return loadImageFile(pipe.path()); });
        const bool returned = loading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        pipe.release();  // lets a reader that waits for more see the end, so the test ends either way
        EXPECT_TRUE(returned) << pipeCase.fileName << ": the reader waited for more after the end record";
        if (returned) {
            EXPECT_TRUE(givesExactly(loading.get(), {{0x40, {7}}}));
        }
    }
}

#ifndef _WIN32
// The end record's line ends right at the limit, in a piece of the pipe that goes on past it: the reader
// needs nothing beyond the end record, so what follows the limit does not count. (The pieces need a
// writer that waits until the reader has taken each one; the POSIX pipe's writer can tell.)
TEST(ImageFileReading, LoadsAPipeWhoseEndRecordComesBeforeTheLimitInAPieceThatCrossesIt) {
    struct PipeCase {
        std::string fileName;
        std::string dataRecord;
        std::string endRecord;
        std::size_t limit;
    };
    const std::vector<PipeCase> cases{
        {"pipe.s19", sRecord(1, 0x40, 2, {7}), sRecord(9, 0, 2), detail::kSRecordLimits.fileBytes},
        {"pipe.hex", hexRecord(0, 0x40, {7}), hexRecord(1, 0), detail::kIntelHexLimits.fileBytes},
    };
    for (const PipeCase& pipeCase : cases) {
        TemporaryFolder folder;
        std::string firstPiece = pipeCase.dataRecord + "\n";
        firstPiece += std::string(pipeCase.limit - 100 - firstPiece.size(), '\n');
        const std::string lastLine = pipeCase.endRecord + "\n";
        FifoWriter pipe(folder.file(pipeCase.fileName),
                        std::vector<std::string>{firstPiece, std::string(100 - lastLine.size(), '\n') +
                                                                 lastLine + std::string(64 * 1024, 'x')});
        auto loading = std::async(std::launch::async, [&] { return loadImageFile(pipe.path()); });
        const bool returned = loading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        pipe.release();  // lets a reader that waits for more see the end, so the test ends either way
        ASSERT_TRUE(returned) << pipeCase.fileName << ": the reader waited for more after the end record";
        EXPECT_TRUE(givesExactly(loading.get(), {{0x40, {7}}})) << pipeCase.fileName;
    }
}
#endif

// A pipe cannot be measured beforehand: the reader refuses it as soon as more than fits has come.
TEST(ImageFileReading, RefusesAPipeLongerThanTheAddressSpace) {
    TemporaryFolder folder;
    FifoWriter pipe(folder.file("pipe.bin"), std::string(kFlashImageSize + 1, '\x33'));
    pipe.release();
    EXPECT_TRUE(
        failsWith([&] { loadImageFile(pipe.path()); }, pipe.path(), 0,
                  "the file is larger than any raw binary file for the 64 KB address space (65536 bytes"));
}

struct SaveCase {
    std::string name;
    AddressRange range;
};

void PrintTo(const SaveCase& saveCase, std::ostream* out) {
    *out << saveCase.name;
}

class ImageFileSave : public ::testing::TestWithParam<SaveCase> {};

// The saved file loads back to the range's bytes, and gives no address outside the range.
TEST_P(ImageFileSave, LoadsBackToTheRange) {
    TemporaryFolder folder;
    const FlashImage image = patternImage();
    const AddressRange range = GetParam().range;
    saveImageFile(image, folder.file("saved.srec"), range);
    const LoadedImage loaded = loadImageFile(folder.file("saved.srec"));
    EXPECT_TRUE(givesExactly(
        loaded, {{range.start,
                  std::vector<std::uint8_t>(image.begin() + range.start, image.begin() + range.end())}}));
}

INSTANTIATE_TEST_SUITE_P(Ranges, ImageFileSave,
                         ::testing::Values(SaveCase{"Sector1", {0xE000, 0x1000}},
                                           SaveCase{"BothSectors", {0xC000, 0x3000}},
                                           SaveCase{"OneRecord", {0x1234, 0x20}},
                                           SaveCase{"ShortTailAtTheEnd", {0xFFE1, 0x1F}},
                                           SaveCase{"UpToTheLastAddress", {0x0001, 0xFFFF}}),
                         CaseName());

TEST(ImageFileSaveErrors, NameWhatCannotBeSaved) {
    TemporaryFolder folder;
    const FlashImage image = patternImage();
    const struct {
        std::string fileName;
        AddressRange range;
        std::string problem;
    } cases[]{
        {"saved.hex",
         {0xE000, 0x1000},
         "images are saved as S-records only. Name the file with one of .s19, .srec, .mot."},
        {"saved.bin", {0xE000, 0x1000}, "images are saved as S-records only"},
        {"saved.s19", {0xE000, 0}, "cannot save 0 bytes from address 0xE000"},
        {"saved.s19", {0xF001, 0x1000}, "cannot save 4096 bytes from address 0xF001"},
        {"saved.s19", {0, 0x10000}, "cannot save 65536 bytes from address 0x0000"},
        {"saved.mot",
         {0x1000, 0x21},
         "cannot save 33 bytes from address 0x1000: the S-record writer saves whole "
         "32-byte records"},
    };
    for (const auto& saveCase : cases) {
        const std::string fileName = folder.file(saveCase.fileName);
        EXPECT_TRUE(failsWith([&] { saveImageFile(image, fileName, saveCase.range); }, fileName, 0,
                              saveCase.problem));
        EXPECT_FALSE(std::filesystem::exists(fileName)) << saveCase.fileName;
    }
}

TEST(AddressRanges, SpanAndGivenCount) {
    const std::vector<AddressRange> sectors{{0xE000, 0x1000}, {0xC000, 0x2000}};
    EXPECT_EQ(spanOf(sectors), (AddressRange{0xC000, 0x3000}));
    EXPECT_EQ(spanOf(std::span(sectors).first(1)), (AddressRange{0xE000, 0x1000}));
    EXPECT_EQ(spanOf({}), AddressRange{});

    LoadedImage image;
    const std::vector<std::uint8_t> bytes(0x20, 0);
    image.store(0xDFF0, bytes);  // 16 bytes in each sector
    image.store(0xFFF0, std::span(bytes).first(0x10));
    EXPECT_EQ(image.givenCountIn(sectors[0]), 0x10u);
    EXPECT_EQ(image.givenCountIn(sectors[1]), 0x10u);
    EXPECT_EQ(image.givenCountIn({0xF000, 0x2000}), 0x10u);
    EXPECT_EQ(image.givenCountIn({0xE010, 0x0FF0}), 0u);
    EXPECT_EQ(image.givenCount(), 0x30u);
}

}  // namespace
}  // namespace srec::test
