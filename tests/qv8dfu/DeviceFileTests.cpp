// SPDX-License-Identifier: MIT
// The device file that QV8DFU_SIMULATOR may name.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv8dfu/sim/DeviceFile.h"
#include "support/Files.h"

namespace {

using qv8dfu::sim::DeviceFileError;
using qv8dfu::sim::DeviceSpec;
using qv8dfu::sim::parseDeviceFile;

// Reads from memory under the name "boards.txt", which begins every error message below.
std::vector<DeviceSpec> parse(const std::string& text) {
    std::istringstream input(text);
    return parseDeviceFile(input, "boards.txt");
}

TEST(DeviceFile, ReadsEveryStatement) {
    // The product value loses its leading and trailing spaces and the \r, and the '#' inside a
    // value is kept as text. Numbers parse as hex in any case or as decimal: 0x3C gives 60 and
    // 57105 gives 0xDF11. fill 0x8000–0x8003 and bytes at 0x8004 touch, so they form one
    // seven-byte patch at 0x8000.
    std::vector<DeviceSpec> devices = parse(
        "# two boards\n"
        "\n"
        "device\n"
        "  product   Big Board #2  \r\n"
        "version Loader V2.1\n"
        "flash-kb 0x3C\n"
        "vendor-id 0x1a2B\n"
        "product-id 57105\n"
        "erase-poll-ms 70000\n"
        "program-poll-ms 16777215\n"
        "fill 0x8000 0x8003 0x00\n"
        "bytes 0x8004 12 ab CD\n"
        "device\n");
    ASSERT_EQ(devices.size(), 2u);
    const DeviceSpec& big = devices[0];
    EXPECT_EQ(big.product, "Big Board #2");
    EXPECT_EQ(big.version, "Loader V2.1");
    EXPECT_EQ(big.flashKb, 60u);
    EXPECT_EQ(big.vendorId, 0x1A2B);
    EXPECT_EQ(big.productId, 0xDF11);
    EXPECT_EQ(big.erasePollTimeoutMs, 70000u);
    EXPECT_EQ(big.programPollTimeoutMs, 0xFFFFFFu);
    using Patch = std::pair<std::uint16_t, std::vector<std::uint8_t>>;
    // Adjacent changes come out as one patch.
    EXPECT_EQ(big.memoryPatches, (std::vector<Patch>{{0x8000, {0, 0, 0, 0, 0x12, 0xAB, 0xCD}}}));

    // A bare device line yields a default-constructed spec.
    const DeviceSpec defaults;
    EXPECT_EQ(devices[1].product, defaults.product);
    EXPECT_EQ(devices[1].flashKb, defaults.flashKb);
    EXPECT_TRUE(devices[1].memoryPatches.empty());
}

TEST(DeviceFile, EmptyTextsAndEdgeValuesAreAccepted) {
    // A product with no value gives an empty string. 255-character text, flash-kb 255, and a fill
    // or bytes line at the last address 0xFFFF are all at their upper limit and accepted.
    std::vector<DeviceSpec> devices = parse("device\nproduct\nversion " + std::string(255, 'v') +
                                            "\nflash-kb 255\nfill 0xFFFF 0xFFFF 255\nbytes 0xFFFF 00\n");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].product, "");
    EXPECT_EQ(devices[0].version.size(), 255u);
    EXPECT_EQ(devices[0].flashKb, 255u);
}

TEST(DeviceFile, MalformedFilesNameTheFileTheLineAndTheFault) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", "boards.txt: describes no device; start each device with a line \"device\""},
        {"# only a comment\n", "boards.txt: describes no device; start each device with a line \"device\""},
        {"product X\n", "boards.txt:1: \"product\" comes before the first \"device\" line"},
        {"device\nflsh-kb 16\n",
         "boards.txt:2: unknown statement \"flsh-kb\" (expected device, product, version, flash-kb, "
         "vendor-id, "
         "product-id, erase-poll-ms, program-poll-ms, fill or bytes)"},
        {"device 2\n", "boards.txt:1: \"device\" takes no value, but \"2\" follows it"},
        {"device\n\nflash-kb 256\n", "boards.txt:3: flash-kb needs a number from 0 to 255, not \"256\""},
        {"device\nflash-kb\n", "boards.txt:2: flash-kb needs a number from 0 to 255, not \"\""},
        {"device\nflash-kb 16kb\n", "boards.txt:2: flash-kb needs a number from 0 to 255, not \"16kb\""},
        {"device\nflash-kb -1\n", "boards.txt:2: flash-kb needs a number from 0 to 255, not \"-1\""},
        {"device\nvendor-id 0x10000\n",
         "boards.txt:2: vendor-id needs a number from 0 to 0xFFFF, not \"0x10000\""},
        {"device\nproduct-id 0x\n", "boards.txt:2: product-id needs a number from 0 to 0xFFFF, not \"0x\""},
        {"device\nerase-poll-ms 16777216\n",
         "boards.txt:2: erase-poll-ms needs a number from 0 to 16777215, not \"16777216\""},
        {"device\nerase-poll-ms 99999999999999999999999\n",
         "boards.txt:2: erase-poll-ms needs a number from 0 to 16777215, not \"99999999999999999999999\""},
        {"device\nproduct " + std::string(256, 'p') + "\n",
         "boards.txt:2: the product string has 256 characters; at most 255 fit the DeviceInfoBlock"},
        {"device\nflash-kb 16\nflash-kb 32\n", "boards.txt:3: \"flash-kb\" is given twice for this device"},
        {"device\nfill 0xE000 0xE0FF\n", "boards.txt:2: fill needs three values: FIRST LAST BYTE"},
        {"device\nfill 0xE0FF 0xE000 0\n", "boards.txt:2: fill ends at 0xE000, before it starts at 0xE0FF"},
        {"device\nfill 0xE000 0xE0FF 0x100\n",
         "boards.txt:2: the byte of fill needs a number from 0 to 255, not \"0x100\""},
        {"device\nbytes 0xE000\n", "boards.txt:2: bytes needs an address and at least one byte"},
        {"device\nbytes 0xE000 1 2\n", "boards.txt:2: \"1\" is not a byte of two hexadecimal digits"},
        {"device\nbytes 0xE000 0x12\n", "boards.txt:2: \"0x12\" is not a byte of two hexadecimal digits"},
        {"device\nbytes 0xE000 GG\n", "boards.txt:2: \"GG\" is not a byte of two hexadecimal digits"},
        {"device\nbytes 0xFFFF 00 01\n", "boards.txt:2: bytes run past 0xFFFF"},
        {std::string("device\nproduct \0\xFF\n", 18) + "flash-kb \xFF\n",
         "boards.txt:3: flash-kb needs a number from 0 to 255, not \"\xFF\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            // Reached only when parse returns normally; any exception other than DeviceFileError
            // escapes the catch and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const DeviceFileError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(DeviceFile, FileThatCannotBeOpenedIsNamed) {
    try {
        qv8dfu::sim::loadDeviceFile("no-such-folder/boards.txt");
        ADD_FAILURE() << "accepted";
    } catch (const DeviceFileError& error) {
        // The message names the path and appends the system's error text.
        EXPECT_EQ(std::string(error.what()),
                  "no-such-folder/boards.txt: cannot open the device file (No such file or directory)");
    }
}

using Patch = std::pair<std::uint16_t, std::vector<std::uint8_t>>;

TEST(DeviceFile, LaterMemoryLinesWinAndEachDeviceKeepsItsOwn) {
    // Later lines overwrite earlier ones: fill sets 0x00–0xFF to 0x11, bytes sets 0x10 and 0x11,
    // and the second fill then turns 0x11 and 0x12 into 0x22. 0xFFFF does not touch 0xFF, so it
    // forms a separate patch, and the second device gets only its own line.
    std::vector<DeviceSpec> devices = parse(
        "device\n"
        "fill 0x0000 0x00FF 0x11\n"
        "bytes 0x0010 AA BB\n"
        "fill 0x0011 0x0012 0x22\n"
        "bytes 0xFFFF 33\n"
        "device\n"
        "bytes 0x0100 44\n");
    ASSERT_EQ(devices.size(), 2u);
    std::vector<std::uint8_t> low(0x100, 0x11);
    low[0x10] = 0xAA;
    low[0x11] = 0x22;
    low[0x12] = 0x22;
    EXPECT_EQ(devices[0].memoryPatches, (std::vector<Patch>{{0x0000, low}, {0xFFFF, {0x33}}}));
    EXPECT_EQ(devices[1].memoryPatches, (std::vector<Patch>{{0x0100, {0x44}}}));
}

// Each line that fills the whole memory used to cost a patch of 64 KB; they now share one memory.
TEST(DeviceFile, ManyFillLinesCostNoMoreThanTheMemoryTheyChange) {
    // 2000 lines each fill all 0x10000 bytes; the last line's byte is 1999 % 256 = 207, so one
    // patch must hold the whole memory with 207 in every byte.
    std::string text = "device\n";
    for (int line = 0; line < 2000; ++line) {
        text += "fill 0 0xFFFF " + std::to_string(line % 256) + "\n";
    }
    std::vector<DeviceSpec> devices = parse(text);
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(devices[0].memoryPatches.size(), 1u);
    EXPECT_EQ(devices[0].memoryPatches[0], Patch(0x0000, std::vector<std::uint8_t>(0x10000, 1999 % 256)));
}

TEST(DeviceFile, NoMoreDevicesThanABusHolds) {
    std::string text;
    for (int device = 0; device < 127; ++device) {
        text += "device\n";
    }
    EXPECT_EQ(parse(text).size(), 127u);
    try {
        parse(text + "device\n");
        ADD_FAILURE() << "accepted";
    } catch (const DeviceFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "boards.txt:128: more than 127 devices; a USB bus holds no more");
    }
}

// A fresh folder for one test, removed with what it holds.
class DeviceFileOnDisk : public ::testing::Test {
  protected:
    // A path inside the temporary folder.
    std::string file(const std::string& name) const { return folder_.file(name); }

    void write(const std::string& name, const std::string& text) const {
        // Binary mode writes each '\n' as one byte on every system, which keeps the size tests at
        // exactly the byte counts they compute.
        std::ofstream(file(name), std::ios::binary) << text;
    }

    // Returns the error message, or "accepted" if loading succeeds.
    static std::string errorOf(const std::string& path) {
        try {
            qv8dfu::sim::loadDeviceFile(path);
        } catch (const DeviceFileError& error) {
            return error.what();
        }
        return "accepted";
    }

    support::TemporaryFolder folder_;
};

TEST_F(DeviceFileOnDisk, ReadsAFileUpToTheSizeLimit) {
    const std::string text = "device\nproduct Board\n";
    // The padding brings the file to exactly 1024 * 1024 = 1048576 bytes, the largest size
    // accepted.
    write("boards.txt", text + std::string(1024 * 1024 - text.size(), '\n'));
    std::vector<DeviceSpec> devices = qv8dfu::sim::loadDeviceFile(file("boards.txt"));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].product, "Board");
}

// Names are UTF-8 on every system; Windows would read a narrow name in its ANSI code page.
TEST_F(DeviceFileOnDisk, ReadsAFileByItsUtf8Name) {
    // The u8 literal keeps the name's bytes UTF-8, and copying u8string into std::string passes
    // those bytes unchanged to loadDeviceFile.
    const std::filesystem::path name = folder_.path() / std::filesystem::path(u8"Platine-\u00fc.txt");
    std::ofstream(name, std::ios::binary) << "device\nproduct Board\n";
    const std::u8string utf8 = name.u8string();
    std::vector<DeviceSpec> devices = qv8dfu::sim::loadDeviceFile(std::string(utf8.begin(), utf8.end()));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].product, "Board");
}

TEST_F(DeviceFileOnDisk, RefusesWhatIsNoDeviceFile) {
    // The 7 bytes of "device\n" plus 1048570 newlines make 1048577 bytes, one over the limit.
    write("large.txt", "device\n" + std::string(1024 * 1024 - 6, '\n'));
    const std::string notAFile = ": is not a regular file; name a text file that describes the devices";
    struct Case {
        std::string path;
        std::string message;
    };
    std::vector<Case> cases{
        {folder_.path().string(), folder_.path().string() + notAFile},
        {file("large.txt"), file("large.txt") +
                                ": is larger than 1048576 bytes, more than a device file needs; name a "
                                "text file that describes the devices"},
    };
#ifndef _WIN32
    // Waiting for a writer would hang: a FIFO is refused at once.
    ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
    // A FIFO and /dev/zero both exist, but neither is a regular file, so both get the same refusal
    // as the folder.
    cases.push_back({file("pipe"), file("pipe") + notAFile});
    cases.push_back({"/dev/zero", "/dev/zero" + notAFile});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(errorOf(c.path), c.message);
    }
}

}  // namespace
