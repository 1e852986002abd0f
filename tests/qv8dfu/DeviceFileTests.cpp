// The device file that QV8DFU_SIMULATOR may name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qv8dfu/sim/DeviceFile.h"

namespace {

using qv8dfu::sim::DeviceFileError;
using qv8dfu::sim::DeviceSpec;
using qv8dfu::sim::parseDeviceFile;

std::vector<DeviceSpec> parse(const std::string& text) {
    std::istringstream input(text);
    return parseDeviceFile(input, "boards.txt");
}

TEST(DeviceFile, ReadsEveryStatement) {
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
    EXPECT_EQ(big.memoryPatches, (std::vector<Patch>{{0x8000, {0, 0, 0, 0}}, {0x8004, {0x12, 0xAB, 0xCD}}}));

    const DeviceSpec defaults;
    EXPECT_EQ(devices[1].product, defaults.product);
    EXPECT_EQ(devices[1].flashKb, defaults.flashKb);
    EXPECT_TRUE(devices[1].memoryPatches.empty());
}

TEST(DeviceFile, EmptyTextsAndEdgeValuesAreAccepted) {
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
        EXPECT_EQ(std::string(error.what()),
                  "no-such-folder/boards.txt: cannot open the device file (No such file or directory)");
    }
}

}  // namespace
