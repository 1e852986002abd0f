// SPDX-License-Identifier: MIT
// The C functions and the DFU requests they send, checked against the simulated loader however it is
// provided (see DeviceProvider.h).
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "DeviceRequests.h"

namespace {

using qv8dfu::sim::DeviceSpec;

// Only the product id and product string are set; every other field keeps its DeviceSpec default.
DeviceSpec deviceWithProductId(std::uint16_t productId, const std::string& product) {
    DeviceSpec spec;
    spec.productId = productId;
    spec.product = product;
    return spec;
}

// 18 bytes is the length of a USB device descriptor. A failing call only records a non-fatal
// expectation, and the zero-filled buffer is still returned.
std::vector<std::uint8_t> deviceDescriptor(std::uint32_t index) {
    std::vector<std::uint8_t> descriptor(18);
    EXPECT_EQ(QVDFU_GetDeviceDescriptor(index, descriptor.data()), QVDFU_SUCCESS);
    return descriptor;
}

// idProduct sits at bytes 10 and 11, low byte first: bytes 0x11, 0xDF give 0xDF11.
std::uint16_t productIdOf(const std::vector<std::uint8_t>& descriptor) {
    return static_cast<std::uint16_t>(descriptor[10] | descriptor[11] << 8);
}

// --- enumeration and descriptors ---

TEST_P(DeviceRequests, CountsTheDevicesAndListsThemInAttachOrder) {
    // The ids 0xDF11, 0x1234, 0xDF11 must read back at indexes 0, 1 and 2, so an index follows the
    // order given to provide, and the odd middle id shows any reordering.
    provider_->provide({deviceWithProductId(0xDF11, "A"), deviceWithProductId(0x1234, "B"),
                        deviceWithProductId(0xDF11, "C")});
    std::uint32_t count = 0;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, 0, WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(productIdOf(deviceDescriptor(0)), 0xDF11);
    EXPECT_EQ(productIdOf(deviceDescriptor(1)), 0x1234);
    EXPECT_EQ(productIdOf(deviceDescriptor(2)), 0xDF11);
}

TEST_P(DeviceRequests, CountsNoDeviceWhenNoneIsAttached) {
    provider_->provide({});
    // count starts at 99, so a call that left it untouched fails the zero check.
    std::uint32_t count = 99;
    ASSERT_EQ(QVDFU_EnumGetNbDevices(&count, 0, WM_DFU_DEVICES_CHANGED), QVDFU_SUCCESS);
    EXPECT_EQ(count, 0u);
    // A failed Open must write 0 into the handle, not leave the caller's 5 in place.
    std::uint32_t handle = 5;
    EXPECT_EQ(QVDFU_Open(0, &handle), QVDFU_ERROR_NO_SUCH_DEVICE);
    EXPECT_EQ(handle, 0u);
}

TEST_P(DeviceRequests, DeviceDescriptorIsTheUsbStandardDescriptor) {
    DeviceSpec spec;
    spec.vendorId = 0x1A2B;
    provider_->provide({spec});
    std::vector<std::uint8_t> descriptor = deviceDescriptor(0);
    EXPECT_EQ(descriptor[0], 18);  // bLength
    EXPECT_EQ(descriptor[1], 1);   // bDescriptorType: device
    // vendorId 0x1A2B is stored low byte first at bytes 8 and 9.
    EXPECT_EQ(descriptor[8], 0x2B);
    EXPECT_EQ(descriptor[9], 0x1A);
    // The spec sets only the vendor id, so 0xDF11 is the DeviceSpec default product id.
    EXPECT_EQ(productIdOf(descriptor), 0xDF11);
    EXPECT_NE(descriptor[15], 0);  // iProduct
}

TEST_P(DeviceRequests, ProductStringIsCutToTheBufferAndAlwaysTerminated) {
    provider_->provide({deviceWithProductId(0xDF11, "Vondrel Demo Board")});
    std::uint8_t iProduct = deviceDescriptor(0)[15];
    struct Case {
        std::uint32_t bufferLength;
        std::string expected;
    };
    // bufferLength includes the terminator. 19 fits the 18 characters and the NUL, 18 drops the
    // last character, 5 keeps four, and 1 leaves only the NUL.
    for (const Case& c : {Case{255, "Vondrel Demo Board"}, Case{19, "Vondrel Demo Board"},
                          Case{18, "Vondrel Demo Boar"}, Case{5, "Vond"}, Case{1, ""}}) {
        SCOPED_TRACE(c.bufferLength);
        // The one extra 'x' past bufferLength catches any write beyond the length passed to the
        // call.
        std::vector<char> buffer(c.bufferLength + 1, 'x');
        ASSERT_EQ(QVDFU_GetStringDescriptor(0, iProduct, buffer.data(), c.bufferLength), QVDFU_SUCCESS);
        EXPECT_EQ(std::string(buffer.data()), c.expected);
        EXPECT_EQ(buffer[c.bufferLength], 'x') << "wrote past the buffer";
    }
}

TEST_P(DeviceRequests, StringCharactersArriveAsSingleBytes) {
    // "\xE4" is one byte above 0x7F. It must come back as that same single char, not as several
    // bytes.
    provider_->provide({deviceWithProductId(0xDF11, "Gr\xE4t 2")});
    std::array<char, 255> buffer{};
    ASSERT_EQ(QVDFU_GetStringDescriptor(0, deviceDescriptor(0)[15], buffer.data(), buffer.size()),
              QVDFU_SUCCESS);
    EXPECT_EQ(std::string(buffer.data()), "Gr\xE4t 2");
}

TEST_P(DeviceRequests, StringThatTheDeviceLacksStallsAndLeavesTheBuffer) {
    provider_->provide({DeviceSpec{}});
    // The default spec has no string 200. The device stalls, and the buffer must still be all 'x'.
    std::array<char, 16> buffer;
    buffer.fill('x');
    EXPECT_EQ(QVDFU_GetStringDescriptor(0, 200, buffer.data(), buffer.size()), QVDFU_ERROR_STALL);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char c) { return c == 'x'; }));
}

// --- open and close ---

TEST_P(DeviceRequests, HandlesAreNonZeroAndNeverReused) {
    openDevice();
    std::uint32_t first = handle_;
    EXPECT_NE(first, 0u);
    ASSERT_EQ(QVDFU_Close(&handle_), QVDFU_SUCCESS);
    // Close takes the handle by pointer but leaves its value. handle_ then names a closed handle,
    // so the second Close and Getstatus must both report it as not open.
    EXPECT_EQ(handle_, first) << "QVDFU_Close changed the handle";
    EXPECT_EQ(QVDFU_Close(&handle_), QVDFU_ERROR_NOT_OPEN);
    DfuStatus status;
    EXPECT_EQ(QVDFU_Getstatus(&handle_, &status), QVDFU_ERROR_NOT_OPEN);
    // Reopening the same device gives a new handle, which TearDown closes.
    ASSERT_EQ(QVDFU_Open(0, &handle_), QVDFU_SUCCESS);
    EXPECT_NE(handle_, 0u);
    EXPECT_NE(handle_, first);
}

// Closing the second handle must not affect handle_, which expectState still uses to read dfuIDLE.
TEST_P(DeviceRequests, TwoHandlesOnOneDeviceWorkAndCloseApart) {
    openDevice();
    std::uint32_t second = 0;
    ASSERT_EQ(QVDFU_Open(0, &second), QVDFU_SUCCESS);
    EXPECT_NE(second, handle_);
    ASSERT_EQ(QVDFU_Close(&second), QVDFU_SUCCESS);
    expectState(dfuIDLE);
}

TEST_P(DeviceRequests, OpeningTooManyHandlesFails) {
    openDevice();
    // Together with handle_ from openDevice, these fill all QVDFU_MAX_OPEN_HANDLES places.
    std::vector<std::uint32_t> handles(QVDFU_MAX_OPEN_HANDLES - 1);
    for (std::uint32_t& handle : handles) {
        ASSERT_EQ(QVDFU_Open(0, &handle), QVDFU_SUCCESS);
    }
    std::uint32_t oneTooMany = 7;
    // As with a missing device, the refused Open writes 0 over the caller's 7.
    EXPECT_EQ(QVDFU_Open(0, &oneTooMany), QVDFU_ERROR_TOO_MANY_OPEN);
    EXPECT_EQ(oneTooMany, 0u);
    // Only the extra handles are closed here; TearDown closes handle_.
    for (std::uint32_t& handle : handles) {
        EXPECT_EQ(QVDFU_Close(&handle), QVDFU_SUCCESS);
    }
}

// --- arguments that a caller gets wrong ---

TEST_P(DeviceRequests, BadArgumentsReturnCodes) {
    openDevice();
    // A handle value that no Open in this test returned.
    std::uint32_t unknown = handle_ + 1000;
    std::uint32_t zero = 0;
    // Nine bytes let the length-9 cases pass a real buffer. Length 8 is accepted elsewhere and 9
    // is refused, so 9 fails on the length alone.
    std::uint8_t bytes[9] = {};
    char text[8] = {};
    DfuStatus status{};
    std::uint32_t count = 0;
    struct Case {
        const char* call;
        std::function<std::uint32_t()> run;
        std::uint32_t expected;
    };
    // Most cases pass the open handle_, so the argument itself, not the handle lookup, must cause
    // the error. String indexes 0 and 256 lie outside 1..255 and are refused before any device is
    // asked.
    const std::vector<Case> cases = {
        {"EnumGetNbDevices(null)", [&] { return QVDFU_EnumGetNbDevices(nullptr, 0, 0); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"GetDeviceDescriptor(null)", [&] { return QVDFU_GetDeviceDescriptor(0, nullptr); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"GetDeviceDescriptor(index 1)", [&] { return QVDFU_GetDeviceDescriptor(1, bytes); },
         QVDFU_ERROR_NO_SUCH_DEVICE},
        {"GetStringDescriptor(null)", [&] { return QVDFU_GetStringDescriptor(0, 2, nullptr, 8); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"GetStringDescriptor(length 0)", [&] { return QVDFU_GetStringDescriptor(0, 2, text, 0); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"GetStringDescriptor(string 0)", [&] { return QVDFU_GetStringDescriptor(0, 0, text, 8); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"GetStringDescriptor(string 256)", [&] { return QVDFU_GetStringDescriptor(0, 256, text, 8); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"GetStringDescriptor(index 1)", [&] { return QVDFU_GetStringDescriptor(1, 2, text, 8); },
         QVDFU_ERROR_NO_SUCH_DEVICE},
        {"Open(null)", [&] { return QVDFU_Open(0, nullptr); }, QVDFU_ERROR_INVALID_ARGUMENT},
        {"Open(index 1)", [&] { return QVDFU_Open(1, &count); }, QVDFU_ERROR_NO_SUCH_DEVICE},
        {"Open(index 0xFFFFFFFF)", [&] { return QVDFU_Open(0xFFFFFFFF, &count); },
         QVDFU_ERROR_NO_SUCH_DEVICE},
        {"Close(null)", [&] { return QVDFU_Close(nullptr); }, QVDFU_ERROR_INVALID_ARGUMENT},
        {"Close(0)", [&] { return QVDFU_Close(&zero); }, QVDFU_ERROR_NOT_OPEN},
        {"Close(unknown)", [&] { return QVDFU_Close(&unknown); }, QVDFU_ERROR_NOT_OPEN},
        {"Upload(null handle)", [&] { return QVDFU_Upload(nullptr, bytes, 8, 0xE000); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Upload(null buffer)", [&] { return QVDFU_Upload(&handle_, nullptr, 8, 0xE000); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Upload(length 0)", [&] { return QVDFU_Upload(&handle_, bytes, 0, 0xE000); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Upload(length 9)", [&] { return QVDFU_Upload(&handle_, bytes, 9, 0xE000); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Upload(unknown)", [&] { return QVDFU_Upload(&unknown, bytes, 8, 0xE000); }, QVDFU_ERROR_NOT_OPEN},
        {"Dnload(null handle)", [&] { return QVDFU_Dnload(nullptr, bytes, 8, 0xE000); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Dnload(null data)", [&] { return QVDFU_Dnload(&handle_, nullptr, 8, 0xE000); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Dnload(length 0)", [&] { return QVDFU_Dnload(&handle_, bytes, 0, 0xE000); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Dnload(length 9)", [&] { return QVDFU_Dnload(&handle_, bytes, 9, 0xE000); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Dnload(0)", [&] { return QVDFU_Dnload(&zero, bytes, 8, 0xE000); }, QVDFU_ERROR_NOT_OPEN},
        {"Getstatus(null handle)", [&] { return QVDFU_Getstatus(nullptr, &status); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Getstatus(null status)", [&] { return QVDFU_Getstatus(&handle_, nullptr); },
         QVDFU_ERROR_INVALID_ARGUMENT},
        {"Getstatus(unknown)", [&] { return QVDFU_Getstatus(&unknown, &status); }, QVDFU_ERROR_NOT_OPEN},
        {"Clrstatus(null)", [&] { return QVDFU_Clrstatus(nullptr); }, QVDFU_ERROR_INVALID_ARGUMENT},
        {"Clrstatus(unknown)", [&] { return QVDFU_Clrstatus(&unknown); }, QVDFU_ERROR_NOT_OPEN},
        {"Abort(null)", [&] { return QVDFU_Abort(nullptr); }, QVDFU_ERROR_INVALID_ARGUMENT},
        {"Abort(0)", [&] { return QVDFU_Abort(&zero); }, QVDFU_ERROR_NOT_OPEN},
    };
    // The call's name goes into the failure message, because the loop has no SCOPED_TRACE.
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.call;
    }
    // None of them reached the device.
    expectState(dfuIDLE);
}

// --- DFU states and requests ---

TEST_P(DeviceRequests, FreshDeviceIsIdleWithoutPollTimeout) {
    // A fresh device must report no pending busy time, so its poll timeout is 0.
    openDevice();
    DfuStatus status = getstatus();
    EXPECT_EQ(status.bStatus, DFU_STATUS_OK);
    EXPECT_EQ(status.bState, dfuIDLE);
    EXPECT_EQ(QVDFU_PollTimeout(&status), 0u);
}

// Each way back to dfuIDLE that the program takes, from a state reached by real requests.
TEST_P(DeviceRequests, EveryStateReturnsToIdleWithOneClearOrAbort) {
    // reach drives a freshly opened device into state/status with real requests; back is the
    // single request that must then lead to dfuIDLE.
    struct Case {
        const char* from;
        std::function<void(DeviceRequests&)> reach;
        std::uint8_t state;
        std::uint8_t status;
        std::function<std::uint32_t(std::uint32_t*)> back;
    };
    const std::vector<Case> cases = {
        {"dfuERROR after a stall",
         [](DeviceRequests& t) { EXPECT_EQ(QVDFU_Clrstatus(&t.handle_), QVDFU_ERROR_STALL); }, dfuERROR,
         DFU_STATUS_errSTALLEDPKT, QVDFU_Clrstatus},
        {"dfuDNLOAD-IDLE after an erase request",
         [](DeviceRequests& t) {
             // An erase request with the correct key, as in the erase helper.
             ASSERT_EQ(t.dnload(unlockKey(), kEraseSector1), QVDFU_SUCCESS);
             // This status read answers dfuDNBUSY. The case needs one second on the clock to pass
             // the default erase time, so that the next read finds dfuDNLOAD-IDLE.
             t.getstatus();
             t.provider_->clock().advance(std::chrono::seconds(1));
         },
         dfuDNLOAD_IDLE, DFU_STATUS_OK, QVDFU_Abort},
        {"dfuUPLOAD-IDLE after an upload", [](DeviceRequests& t) { t.upload(0xEFF3, 8); }, dfuUPLOAD_IDLE,
         DFU_STATUS_OK, QVDFU_Abort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        openDevice();
        c.reach(*this);
        expectState(c.state, c.status);
        // back takes the handle pointer, so QVDFU_Clrstatus and QVDFU_Abort serve as it directly.
        ASSERT_EQ(c.back(&handle_), QVDFU_SUCCESS);
        expectState(dfuIDLE);
        ASSERT_EQ(QVDFU_Close(&handle_), QVDFU_SUCCESS);
        // Zeroing handle_ after closing it lets the next pass open afresh and stops TearDown from
        // closing the handle a second time.
        handle_ = 0;
    }
}

TEST_P(DeviceRequests, AbortInDownloadSyncDropsTheDownload) {
    openDevice();
    // Abort follows the erase request with no status read in between. The byte at 0xEFF3 still
    // holding 0xED shows that the erase never began.
    ASSERT_EQ(dnload(unlockKey(), kEraseSector1), QVDFU_SUCCESS);
    ASSERT_EQ(QVDFU_Abort(&handle_), QVDFU_SUCCESS);
    expectState(dfuIDLE);
    EXPECT_EQ(provider_->memory(0, 0xEFF3, 1)[0], 0xED) << "the erase ran although it was aborted";
}

// Requests that DFU 1.0 does not allow in a state: the device stalls them and enters dfuERROR.
TEST_P(DeviceRequests, RequestsThatTheStateForbidsStallIntoError) {
    struct Case {
        const char* what;
        std::function<void(DeviceRequests&)> reach;
        std::function<std::uint32_t(DeviceRequests&)> request;
    };
    // Each reach helper puts the device into the state named in its case: noop leaves dfuIDLE, and
    // uploadOnce leaves dfuUPLOAD-IDLE.
    auto noop = [](DeviceRequests&) {};
    auto uploadOnce = [](DeviceRequests& t) { t.upload(0xE000, 8); };
    auto downloadOnce = [](DeviceRequests& t) {
        ASSERT_EQ(t.dnload(unlockKey(), kEraseSector1), QVDFU_SUCCESS);
        // The clock is never advanced, so the device stays in dfuDNBUSY for the request that
        // follows.
        EXPECT_EQ(t.getstatus().bState, dfuDNBUSY);
    };
    // DFU_CLRSTATUS in dfuIDLE is itself forbidden, as the first case checks, so one Clrstatus is
    // the shortest way into dfuERROR.
    auto stallOnce = [](DeviceRequests& t) { EXPECT_EQ(QVDFU_Clrstatus(&t.handle_), QVDFU_ERROR_STALL); };
    std::uint8_t block[8] = {};
    const std::vector<Case> cases = {
        {"DFU_CLRSTATUS in dfuIDLE", noop, [](DeviceRequests& t) { return QVDFU_Clrstatus(&t.handle_); }},
        {"DFU_ABORT in dfuERROR", stallOnce, [](DeviceRequests& t) { return QVDFU_Abort(&t.handle_); }},
        {"DFU_UPLOAD in dfuERROR", stallOnce,
         [&](DeviceRequests& t) { return QVDFU_Upload(&t.handle_, block, 8, 0xE000); }},
        {"DFU_DNLOAD in dfuUPLOAD-IDLE", uploadOnce,
         [&](DeviceRequests& t) { return QVDFU_Dnload(&t.handle_, block, 8, 0xE000); }},
        {"DFU_ABORT in dfuDNBUSY", downloadOnce, [](DeviceRequests& t) { return QVDFU_Abort(&t.handle_); }},
        {"DFU_UPLOAD in dfuDNBUSY", downloadOnce,
         [&](DeviceRequests& t) { return QVDFU_Upload(&t.handle_, block, 8, 0xE000); }},
        {"DFU_DNLOAD in dfuDNBUSY", downloadOnce,
         [&](DeviceRequests& t) { return QVDFU_Dnload(&t.handle_, block, 8, 0xE000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openDevice();
        c.reach(*this);
        // Each forbidden request must come back as a stall, leave dfuERROR with errSTALLEDPKT, and
        // be cleared by one Clrstatus.
        EXPECT_EQ(c.request(*this), QVDFU_ERROR_STALL);
        expectState(dfuERROR, DFU_STATUS_errSTALLEDPKT);
        ASSERT_EQ(QVDFU_Clrstatus(&handle_), QVDFU_SUCCESS);
        expectState(dfuIDLE);
        ASSERT_EQ(QVDFU_Close(&handle_), QVDFU_SUCCESS);
        handle_ = 0;
    }
}

// --- erase ---

TEST_P(DeviceRequests, EraseIsBusyForItsPollTimeoutThenDownloadIdle) {
    DeviceSpec spec;
    // 70000 ms needs all three timeout bytes: 70000 = 0x011170, sent low byte first as 0x70, 0x11,
    // 0x01.
    spec.erasePollTimeoutMs = 70000;
    openDevice({spec});
    expectState(dfuIDLE);
    ASSERT_EQ(dnload(unlockKey(), kEraseSector1), QVDFU_SUCCESS);

    DfuStatus busy = getstatus();
    EXPECT_EQ(busy.bStatus, DFU_STATUS_OK);
    EXPECT_EQ(busy.bState, dfuDNBUSY);
    EXPECT_EQ(busy.bwPollTimeout[0], 0x70);
    EXPECT_EQ(busy.bwPollTimeout[1], 0x11);
    EXPECT_EQ(busy.bwPollTimeout[2], 0x01);

    // After the first status read the byte at 0xEFF3 still holds 0xED, its value before the erase.
    EXPECT_EQ(provider_->memory(0, 0xEFF3, 1)[0], 0xED) << "erased before the next status read";

    // Asked a little early, the device answers once it has finished.
    provider_->clock().advance(std::chrono::milliseconds(69900));
    // This read comes 100 ms before the 70000 ms have passed.
    expectState(dfuDNLOAD_IDLE);
    // After that read the byte holds 0xFF, the erased value.
    EXPECT_EQ(provider_->memory(0, 0xEFF3, 1)[0], 0xFF);
    ASSERT_EQ(QVDFU_Abort(&handle_), QVDFU_SUCCESS);
    expectState(dfuIDLE);
}

TEST_P(DeviceRequests, EraseRequestsEraseTheirSectorsAndNeverTheLoader) {
    struct Case {
        std::uint16_t blockNumber;
        bool sector1Erased;
        bool sector2Erased;
    };
    for (const Case& c :
         {Case{kEraseSector1, true, false}, Case{kEraseSector2, false, true}, Case{kEraseAll, true, true}}) {
        SCOPED_TRACE(c.blockNumber);
        DeviceSpec spec;  // 16 KB: sector 2 is 0xC000 to 0xDFFF
        // Sector 2 is filled with 0x11 and most of sector 1 with 0x22, so an erase shows as bytes
        // turned to 0xFF. The loader at 0xF000..0xFFFF is compared with its copy from before the
        // erase.
        spec.memoryPatches = {{0xC000, std::vector<std::uint8_t>(0x2000, 0x11)},
                              {0xE000, std::vector<std::uint8_t>(0x0F00, 0x22)}};
        openDevice({spec});
        std::vector<std::uint8_t> loaderBefore = provider_->memory(0, 0xF000, 0x1000);
        erase(c.blockNumber);
        auto erased = [](const std::vector<std::uint8_t>& bytes) {
            return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
        };
        EXPECT_EQ(erased(provider_->memory(0, 0xE000, 0x1000)), c.sector1Erased);
        EXPECT_EQ(erased(provider_->memory(0, 0xC000, 0x2000)), c.sector2Erased);
        EXPECT_EQ(provider_->memory(0, 0xF000, 0x1000), loaderBefore);
        // 0xBFFF lies just below the 16 KB flash and must still read 0x00.
        EXPECT_EQ(provider_->memory(0, 0xBFFF, 1)[0], 0x00) << "below the flash";
        ASSERT_EQ(QVDFU_Close(&handle_), QVDFU_SUCCESS);
        handle_ = 0;
    }
}

TEST_P(DeviceRequests, EraseWithAWrongKeyIsAnErrorAndErasesNothing) {
    openDevice();
    std::vector<std::uint8_t> key = unlockKey();
    std::vector<std::uint8_t> before = provider_->memory(0, 0xE000, 0x1000);
    // Two two-byte keys: the first flips the low bit of the key's second byte, and the second
    // swaps the key's first two bytes.
    for (std::vector<std::uint8_t> wrong : {std::vector<std::uint8_t>{key[0], std::uint8_t(key[1] ^ 0x01)},
                                            std::vector<std::uint8_t>{key[1], key[0]}}) {
        // The download itself succeeds. The failure shows only in the next status, and Clrstatus
        // returns to dfuIDLE for the next key.
        ASSERT_EQ(dnload(wrong, kEraseSector1), QVDFU_SUCCESS);
        expectState(dfuERROR, DFU_STATUS_errERASE);
        ASSERT_EQ(QVDFU_Clrstatus(&handle_), QVDFU_SUCCESS);
    }
    EXPECT_EQ(provider_->memory(0, 0xE000, 0x1000), before);
}

// --- programming ---

TEST_P(DeviceRequests, ProgramsBlocksAfterAnEraseAndReadsThemBack) {
    DeviceSpec spec;
    // 3 ms must come back unchanged as the poll timeout of a block write.
    spec.programPollTimeoutMs = 3;
    openDevice({spec});
    erase(kEraseSector1);
    const std::vector<std::uint8_t> first{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<std::uint8_t> second{0xFF, 0x00, 0xA5, 0x5A, 0xFF, 0xFF, 0x80, 0x7F};
    ASSERT_EQ(dnload(first, 0xE000), QVDFU_SUCCESS);
    DfuStatus busy = getstatus();
    EXPECT_EQ(busy.bState, dfuDNBUSY);
    EXPECT_EQ(QVDFU_PollTimeout(&busy), 3u);
    provider_->clock().advance(std::chrono::milliseconds(3));
    expectState(dfuDNLOAD_IDLE);
    program(second, 0xE008);  // the next block from dfuDNLOAD-IDLE
    // Abort leaves the download so that the uploads start from dfuIDLE.
    ASSERT_EQ(QVDFU_Abort(&handle_), QVDFU_SUCCESS);
    EXPECT_EQ(upload(0xE000, 8), first);
    EXPECT_EQ(upload(0xE008, 8), second);
    // The byte after the second block is still 0xFF, so the two downloads wrote exactly 16 bytes.
    EXPECT_EQ(provider_->memory(0, 0xE010, 1)[0], 0xFF);
}

TEST_P(DeviceRequests, ProgrammingBytesThatAreNotErasedIsAnError) {
    openDevice();
    // The default firmware image holds the product string at 0xED00.
    std::vector<std::uint8_t> before = provider_->memory(0, 0xED00, 8);
    // No erase comes first, so the target bytes are not 0xFF. The write is refused and memory
    // stays as it was.
    ASSERT_EQ(dnload({0, 0, 0, 0, 0, 0, 0, 0}, 0xED00), QVDFU_SUCCESS);
    expectState(dfuERROR, DFU_STATUS_errCHECK_ERASED);
    EXPECT_EQ(provider_->memory(0, 0xED00, 8), before);
}

TEST_P(DeviceRequests, DownloadsOutsideTheFlashAreAddressErrors) {
    struct Case {
        const char* where;
        std::uint16_t address;
        std::uint32_t length;
    };
    // Each range reaches outside 0xC000..0xEFFF. 0xEFFC + 8 ends at 0xF003, four bytes into the
    // loader, and 0xBFFC starts four bytes below the flash.
    for (const Case& c : {Case{"the loader", 0xF000, 8}, Case{"across into the loader", 0xEFFC, 8},
                          Case{"the last loader bytes", 0xFFF8, 8}, Case{"below the flash", 0xBFF8, 8},
                          Case{"across the flash start", 0xBFFC, 8}}) {
        SCOPED_TRACE(c.where);
        openDevice();
        // The whole flash is erased first, so errCHECK_ERASED cannot occur and only the address
        // can be at fault.
        erase(kEraseAll);
        std::vector<std::uint8_t> before = provider_->memory(0, c.address, c.length);
        ASSERT_EQ(dnload(std::vector<std::uint8_t>(c.length, 0x00), c.address), QVDFU_SUCCESS);
        expectState(dfuERROR, DFU_STATUS_errADDRESS);
        EXPECT_EQ(provider_->memory(0, c.address, c.length), before);
        ASSERT_EQ(QVDFU_Close(&handle_), QVDFU_SUCCESS);
        handle_ = 0;
    }
}

// --- uploads ---

TEST_P(DeviceRequests, UploadReadsFromTheBlockNumberAndWrapsAtFFFF) {
    DeviceSpec spec;
    spec.memoryPatches = {{0xFFFC, {0xA1, 0xA2, 0xA3, 0xA4}}, {0x0000, {0xB1, 0xB2, 0xB3, 0xB4}}};
    openDevice({spec});
    // Eight bytes from 0xFFFC read 0xFFFC..0xFFFF and then wrap to 0x0000..0x0003.
    EXPECT_EQ(upload(0xFFFC, 8), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4}));
    // 0xFFFE is the third patched byte, 0xA3.
    EXPECT_EQ(upload(0xFFFE, 1), std::vector<std::uint8_t>{0xA3});
    // Uploads leave the device in dfuUPLOAD-IDLE.
    expectState(dfuUPLOAD_IDLE);
}

// The DeviceInfoBlock and the flash that each reported size gives; sizes out of range get 16 KB.
TEST_P(DeviceRequests, InfoBlockReportsTheSizeAndTheFlashFollowsIt) {
    // flashStart is 0x10000 − flashKb·1024: 8 KB gives 0xE000, 10 KB gives 0xD800, and 60 KB gives
    // 0x1000. 0, 7, 61 and 255 fall back to 16 KB, which gives 0xC000.
    struct Case {
        unsigned flashKb;
        std::uint16_t flashStart;
    };
    for (const Case& c : {Case{8, 0xE000}, Case{10, 0xD800}, Case{16, 0xC000}, Case{60, 0x1000},
                          Case{0, 0xC000}, Case{7, 0xC000}, Case{61, 0xC000}, Case{255, 0xC000}}) {
        SCOPED_TRACE(c.flashKb);
        // Built with its strings rather than assigned them: GCC 12 at -O3 warns falsely (-Wrestrict) of a
        // short literal assigned to a std::string in this loop.
        const DeviceSpec spec{.product = "P", .version = "Version 2", .flashKb = c.flashKb};
        openDevice({spec});
        // The 8 bytes at 0xEFF3 hold the product string's address (bytes 0–1) and length (byte 2),
        // the version's address (bytes 3–4), and at byte 6 the flash size exactly as given, even
        // when it is out of range.
        std::vector<std::uint8_t> info = upload(0xEFF3, 8);
        EXPECT_EQ(info[6], c.flashKb);
        auto address = [&](std::size_t at) {
            // The addresses are stored high byte first: bytes 0x12, 0x34 give 0x1234.
            return static_cast<std::uint16_t>(info[at] << 8 | info[at + 1]);
        };
        // The product is "P", so info[2] is 1 and the upload reads one byte.
        EXPECT_EQ(upload(address(0), info[2]), (std::vector<std::uint8_t>{'P'}));
        std::vector<std::uint8_t> version = upload(address(3), 8);
        // Only 8 bytes are read, so "Version 2" comes back cut to "Version ".
        EXPECT_EQ(std::string(version.begin(), version.end()), "Version ");
        // The erase helper's download would stall in dfuUPLOAD-IDLE, so Abort first returns to
        // dfuIDLE.
        ASSERT_EQ(QVDFU_Abort(&handle_), QVDFU_SUCCESS);

        erase(kEraseAll);
        // A block at flashStart must program, which shows that the flash begins there.
        program({1, 2, 3, 4, 5, 6, 7, 8}, c.flashStart);
        ASSERT_EQ(QVDFU_Abort(&handle_), QVDFU_SUCCESS);
        // One byte just below the start, for example 0xBFFF when flashStart is 0xC000, must be
        // refused as an address error.
        ASSERT_EQ(dnload({1}, static_cast<std::uint16_t>(c.flashStart - 1)), QVDFU_SUCCESS);
        expectState(dfuERROR, DFU_STATUS_errADDRESS);
        ASSERT_EQ(QVDFU_Close(&handle_), QVDFU_SUCCESS);
        handle_ = 0;
    }
}

}  // namespace
