// SPDX-License-Identifier: MIT
// The device information read: the DeviceInfoBlock, the two strings, the flash size and the sector map.
#include <functional>

#include "logic/DeviceInfoPanel.h"
#include "logic/ProgramState.h"
#include "support/LogicFixture.h"

namespace {

using namespace support;
using qv8dfu::sim::DeviceSpec;
using Patches = decltype(DeviceSpec::memoryPatches);

// A DeviceInfoBlock (at 0xEFF3) pointing at two strings, with the strings' bytes where it says.
Patches infoBlock(std::uint16_t productAddress, const std::string& product, std::uint16_t versionAddress,
                  const std::string& version, std::uint8_t flashKb,
                  std::size_t productLength = std::string::npos) {
    // The characters are copied as raw bytes, so a zero byte or a byte above 0x7F reaches device
    // memory unchanged.
    auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    // The length byte is the product's size unless one is given. The wrap case gives 12 with an
    // empty product, so the device reports more bytes than are patched. The cast keeps the length
    // within 0 to 255.
    auto length =
        static_cast<std::uint8_t>(productLength == std::string::npos ? product.size() : productLength);
    // The 8-byte block holds: the product address (high byte first), its length, the version
    // address (high byte first), its length, the flash size in KB, and a 0. For example, 0x1234 is
    // stored as 0x12, 0x34. Its 8 bytes match the "Upload @EFF3 8" call.
    return {
        {qv8dfu::sim::kDeviceInfoBlockAddress,
         {static_cast<std::uint8_t>(productAddress >> 8), static_cast<std::uint8_t>(productAddress), length,
          static_cast<std::uint8_t>(versionAddress >> 8), static_cast<std::uint8_t>(versionAddress),
          static_cast<std::uint8_t>(version.size()), flashKb, 0}},
        {productAddress, bytes(product)},
        {versionAddress, bytes(version)}};
}

// Members are built in declaration order, each from the ones above it. The session uses the
// state's DeviceHandle, and the panel uses the jobs, so reordering them would use an object before
// it is constructed.
class DeviceInformationTest : public LogicFixture {
  protected:
    // Plugs in one device and selects it in the list.
    void plugIn(const DeviceSpec& spec = {}) {
        bus.attach(spec);
        // The row is set by hand instead of through FormCreate. ReadDeviceInfo then reads device 0
        // without an enumeration showing up in the call log.
        window.rows = {{"row", 0}};
        window.selectedRow = 0;
    }

    logic::ProgramState state;
    logic::WindowReporter reporter{window, clock};
    device::DeviceSession session{reporter, state.DeviceHandle};
    flash::Jobs jobs{session, clock, reporter};
    logic::DeviceInfoPanel information{window, reporter, jobs, state};
};

// reportedKb is the flash size byte in the block. The rest is what should follow: whether the
// sector 2 box is shown and ticked, Sector2's start and size, and whether the size was flagged as
// defaulted.
struct SizeCase {
    std::uint8_t reportedKb;
    bool sector2;
    std::uint16_t sector2Start;
    std::uint16_t sector2Size;
    bool defaulted;
};

class FlashSizeTest : public DeviceInformationTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FlashSizeTest, SetsTheSectorBoxesAndTheSectorMap) {
    const SizeCase& size = GetParam();
    plugIn({.flashKb = size.reportedKb});
    // Values of an earlier device, which a flash without sector 2 leaves alone.
    state.Sector2.start = 0x1234;
    state.Sector2.size = 0x5678;

    information.ReadDeviceInfo();

    // The size text shows the reported value even when it is defaulted, for example "255kb" with
    // the 16 KB sector map.
    EXPECT_EQ(window.size, std::to_string(size.reportedKb) + "kb");
    EXPECT_EQ(window.sector1, (InMemoryWindow::Box{true, true}));
    EXPECT_EQ(window.sector2, (InMemoryWindow::Box{size.sector2, size.sector2}));
    EXPECT_EQ(state.Sector2.start, size.sector2Start);
    EXPECT_EQ(state.Sector2.size, size.sector2Size);
    EXPECT_EQ(information.flashSizeDefaulted(), size.defaulted);
    if (size.defaulted) {
        EXPECT_EQ(window.message1, "Error: Incorrect flash size.");
        EXPECT_EQ(window.message2, "(Defaulted to 16kb)");
    } else {
        EXPECT_EQ(window.message1, "Reading device 0 informations...");
        EXPECT_EQ(window.message2, "OK !");
    }
    // Handle 0 shows the device was closed after the read.
    EXPECT_EQ(state.DeviceHandle.handle(), 0u);
}

// Sector 2 runs from 0x10000 minus the size up to 0xE000. For 10 KB that is 0xD800 with 2048
// bytes; for 60 KB it is 0x1000 with 53248 bytes. The sizes 0, 7, 61 and 255 fall back to the 16
// KB map (0xC000, 8192) and are flagged as defaulted.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FlashSizeTest,
    ::testing::Values(SizeCase{8, false, 0x1234, 0x5678, false}, SizeCase{9, false, 0x1234, 0x5678, false},
                      SizeCase{10, true, 0xD800, 2048, false}, SizeCase{16, true, 0xC000, 8192, false},
                      SizeCase{32, true, 0x8000, 24576, false}, SizeCase{60, true, 0x1000, 53248, false},
                      SizeCase{0, true, 0xC000, 8192, true}, SizeCase{7, true, 0xC000, 8192, true},
                      SizeCase{61, true, 0xC000, 8192, true}, SizeCase{255, true, 0xC000, 8192, true}),
    [](const auto& test) { return std::to_string(test.param.reportedKb) + "kb"; });

// productUploads lists the product string's own upload calls, which fall between the block upload
// and the version's upload.
struct StringCase {
    const char* name;
    Patches memory;
    std::string product;
    std::vector<std::string> productUploads;
};

class StringReadTest : public DeviceInformationTest, public ::testing::WithParamInterface<StringCase> {};

// Each string is read in uploads of at most 8 bytes, exactly as long as the device says.
TEST_P(StringReadTest, ReadsExactlyTheGivenLengthInChunksOfEight) {
    plugIn({.memoryPatches = GetParam().memory});
    information.ReadDeviceInfo();

    EXPECT_EQ(window.product, GetParam().product);
    EXPECT_EQ(window.version, "V2");
    // One status read follows the open, then the 8-byte block upload. The version "V2" at 0xE100
    // always takes a single 2-byte upload before the close.
    std::vector<std::string> expected{"Open 0", "Getstatus", "Upload @EFF3 8"};
    expected.insert(expected.end(), GetParam().productUploads.begin(), GetParam().productUploads.end());
    expected.insert(expected.end(), {"Upload @E100 2", "Close"});
    EXPECT_EQ(calls(), expected);
}

// Twenty bytes take 8+8+4, with the address stepping by 8. From 0xFFFC, 12 bytes wrap: 0xFFFC+8
// gives 0x0004 in 16 bits. An empty string makes no upload. "ZeroInside" reads all 5 bytes but
// shows only up to the zero. 0xE9 is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Strings, StringReadTest,
    ::testing::Values(StringCase{"TwentyBytes",
                                 infoBlock(0x1234, "ABCDEFGHIJKLMNOPQRST", 0xE100, "V2", 16),
                                 "ABCDEFGHIJKLMNOPQRST",
                                 {"Upload @1234 8", "Upload @123C 8", "Upload @1244 4"}},
                      StringCase{"WrapsAtTheTopOfMemory",
                                 infoBlock(0xFFFC, "", 0xE100, "V2", 16, 12),
                                 "",
                                 {"Upload @FFFC 8", "Upload @0004 4"}},
                      StringCase{"Empty", infoBlock(0xE000, "", 0xE100, "V2", 16), "", {}},
                      StringCase{"ZeroInside",
                                 infoBlock(0xE000, std::string("AB\0CD", 5), 0xE100, "V2", 16),
                                 "AB",
                                 {"Upload @E000 5"}},
                      StringCase{"BytesAboveSevenF",
                                 infoBlock(0xE000, "Caf\xE9", 0xE100, "V2", 16),
                                 "Caf\xE9",
                                 {"Upload @E000 4"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Upload 0 is the block, and uploads 1 to 31 are 8-byte chunks (248 bytes). Upload 32 carries the
// last 7, making 255, and the version adds one more upload.
TEST_F(DeviceInformationTest, LongestStringWithoutTerminatorIsShownWhole) {
    std::string longest(255, 'x');
    plugIn({.memoryPatches = infoBlock(0x4000, longest, 0xE100, "V2", 16)});
    information.ReadDeviceInfo();
    EXPECT_EQ(window.product, longest);
    auto uploads = callsOf(ApiFunction::Upload);
    ASSERT_EQ(uploads.size(), 1u + 32u + 1u);
    EXPECT_EQ(uploads[31].length, 8u);
    EXPECT_EQ(uploads[32].length, 7u);
}

// One upload for the block and one per started 8 bytes of each string, plus one status read.
TEST_F(DeviceInformationTest, CostsOneUploadPerStartedEightBytes) {
    // The 18-character product takes 3 uploads and the 11-character version takes 2.
    plugIn({.product = "Vondrel Demo Board", .version = "Loader V1.0"});
    information.ReadDeviceInfo();
    EXPECT_EQ(callsOf(ApiFunction::Upload).size(), 1u + 3u + 2u);
    EXPECT_EQ(callsOf(ApiFunction::Getstatus).size(), 1u);
    EXPECT_EQ(window.product, "Vondrel Demo Board");
    EXPECT_EQ(window.version, "Loader V1.0");
    EXPECT_EQ(window.size, "16kb");
}

// inject sets up the fault on the bus before the second read. line2IsCode means the second line
// should show the injected error code; otherwise it should be empty.
struct FailureCase {
    const char* name;
    std::function<void(qv8dfu::sim::SimulatedBus&)> inject;
    const char* line1;
    bool line2IsCode;
    // What the fields show afterwards: those of the previous device, or the product alone, or nothing.
    enum { Unchanged, ProductOnly, Empty } fields;
};

class InformationFailureTest : public DeviceInformationTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(InformationFailureTest, ShowsTheFailureAndClosesTheDevice) {
    plugIn();
    // The first read fills the fields that the "Unchanged" cases expect to find again. Clearing
    // the log leaves only the second read's calls to check.
    information.ReadDeviceInfo();  // the previous device's information
    bus.clearLog();
    GetParam().inject(bus);

    information.ReadDeviceInfo();

    EXPECT_EQ(window.message1, GetParam().line1);
    EXPECT_EQ(window.message2, GetParam().line2IsCode ? kInjectedCodeLine : "");
    // Only a failed close leaves the handle behind, and the device is closed once.
    std::vector<CallRecord> closes = callsOf(ApiFunction::Close);
    EXPECT_LE(closes.size(), 1u);
    // The handle stays open exactly when the last close failed.
    EXPECT_EQ(state.DeviceHandle.isOpen(), !closes.empty() && closes.back().result != QVDFU_SUCCESS);
    switch (GetParam().fields) {
        case FailureCase::Unchanged:
            EXPECT_EQ(window.product, "Vondrel Demo Board");
            EXPECT_EQ(window.size, "16kb");
            EXPECT_EQ(window.sector2, (InMemoryWindow::Box{true, true}));
            break;
        case FailureCase::ProductOnly:
            EXPECT_EQ(window.product, "Vondrel Demo Board");
            EXPECT_EQ(window.version, "");
            EXPECT_EQ(window.size, "");
            EXPECT_EQ(window.sector1, InMemoryWindow::Box{});
            break;
        case FailureCase::Empty:
            EXPECT_EQ(window.product, "");
            EXPECT_EQ(window.size, "");
            EXPECT_EQ(window.sector1, InMemoryWindow::Box{});
            EXPECT_EQ(window.sector2, InMemoryWindow::Box{});
            break;
    }
}

// The lambda captures by value, so it stays valid inside the test parameter after this call
// returns.
auto failing(ApiFunction function, unsigned n) {
    return [=](qv8dfu::sim::SimulatedBus& bus) { bus.failCall(function, n, kInjectedCode); };
}

// A failed call, and the close after it fails too.
auto failingThenClose(ApiFunction function, unsigned n) {
    return [=](qv8dfu::sim::SimulatedBus& bus) {
        bus.failCall(function, n, kInjectedCode);
        bus.failCall(ApiFunction::Close, 1, kInjectedCode);
    };
}

// Still not idle after the one abort.
void stuckInDownload(qv8dfu::sim::SimulatedBus& bus) {
    // The first status read reports download idle, which leads to the abort; the read after that
    // abort reports busy.
    bus.reportStatus(1, statusOf(dfuDNLOAD_IDLE));
    bus.reportStatus(2, statusOf(dfuDNBUSY));
}

// With the default board, upload 1 is the block, uploads 2 to 4 are the product's chunks and
// upload 5 is the version's first. A failure before the block leaves the old fields in place,
// while a failure from the block onward clears them.
INSTANTIATE_TEST_SUITE_P(
    Failures, InformationFailureTest,
    ::testing::Values(FailureCase{"Open", failing(ApiFunction::Open, 1), "QVDFU_Open command failed.", true,
                                  FailureCase::Unchanged},
                      FailureCase{"StatusRead", failing(ApiFunction::Getstatus, 1),
                                  "Error: Cannot go in DFU_IDLE state.", false, FailureCase::Unchanged},
                      FailureCase{"NotIdle", stuckInDownload, "Error: Cannot go in DFU_IDLE state.", false,
                                  FailureCase::Unchanged},
                      FailureCase{"InfoBlock", failing(ApiFunction::Upload, 1),
                                  "QVDFU_Upload command failed.", true, FailureCase::Empty},
                      FailureCase{"ProductChunk", failing(ApiFunction::Upload, 3),
                                  "QVDFU_Upload command failed.", true, FailureCase::Empty},
                      FailureCase{"VersionChunk", failing(ApiFunction::Upload, 5),
                                  "QVDFU_Upload command failed.", true, FailureCase::ProductOnly},
                      // A failed close replaces the lines of a read that went well.
                      FailureCase{"Close", failing(ApiFunction::Close, 1), "QVDFU_Close command failed.",
                                  true, FailureCase::Unchanged},
                      // The close's own error is the last word, not that of a second close.
                      FailureCase{"InfoBlockThenClose", failingThenClose(ApiFunction::Upload, 1),
                                  "QVDFU_Close command failed.", true, FailureCase::Empty},
                      // A failed close stays the last word over the idle failure's own line.
                      FailureCase{"StatusReadThenClose", failingThenClose(ApiFunction::Getstatus, 1),
                                  "QVDFU_Close command failed.", true, FailureCase::Unchanged}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
