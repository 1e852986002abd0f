// SPDX-License-Identifier: MIT
// The DfuStatus record is the DFU_GETSTATUS payload byte for byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "uQV8DFU.h"

namespace {

// Alignment 1 rules out padding, so with these offsets and size 6 a status copied straight from
// the wire lands field by field.
TEST(DfuStatusLayout, IsSixBytesInWireOrder) {
    EXPECT_EQ(sizeof(DfuStatus), 6u);
    EXPECT_EQ(alignof(DfuStatus), 1u);
    EXPECT_EQ(offsetof(DfuStatus, bStatus), 0u);
    EXPECT_EQ(offsetof(DfuStatus, bwPollTimeout), 1u);
    EXPECT_EQ(offsetof(DfuStatus, bState), 4u);
    EXPECT_EQ(offsetof(DfuStatus, iString), 5u);

    // Byte 4 holds 4, which must read back as dfuDNBUSY; the three poll timeout bytes are left to
    // the next test.
    const unsigned char payload[6] = {0x0A, 0x70, 0x11, 0x01, 0x04, 0x07};
    DfuStatus status;
    std::memcpy(&status, payload, sizeof payload);
    EXPECT_EQ(status.bStatus, 0x0A);
    EXPECT_EQ(status.bState, dfuDNBUSY);
    EXPECT_EQ(status.iString, 0x07);
}

TEST(DfuStatusLayout, PollTimeoutIs24BitLittleEndian) {
    struct Case {
        unsigned char bytes[3];
        std::uint32_t milliseconds;
    };
    // The timeout is read low byte first: 0x70 + 0x11·256 + 0x01·65536 = 112 + 4352 + 65536 =
    // 70000. The all-0xFF case shows that all 24 bits count.
    for (const Case& c : {Case{{0x00, 0x00, 0x00}, 0}, Case{{0xFA, 0x00, 0x00}, 250},
                          Case{{0x70, 0x11, 0x01}, 70000}, Case{{0x00, 0x01, 0x00}, 256},
                          Case{{0x00, 0x00, 0x01}, 65536}, Case{{0xFF, 0xFF, 0xFF}, 16777215}}) {
        DfuStatus status{};
        std::memcpy(status.bwPollTimeout, c.bytes, 3);
        EXPECT_EQ(QVDFU_PollTimeout(&status), c.milliseconds);
    }
}

// The state values are the DFU 1.0 state numbers.
TEST(DfuStatusLayout, StatesHaveTheirDfuNumbers) {
    EXPECT_EQ(dfuIDLE, 2u);
    EXPECT_EQ(dfuDNBUSY, 4u);
    EXPECT_EQ(dfuDNLOAD_IDLE, 5u);
    EXPECT_EQ(dfuUPLOAD_IDLE, 9u);
    EXPECT_EQ(dfuERROR, 10u);
    EXPECT_EQ(QVDFU_SUCCESS, 0x12340000u);
    EXPECT_EQ(WM_DFU_DEVICES_CHANGED, 0x08D2u);
}

}  // namespace
