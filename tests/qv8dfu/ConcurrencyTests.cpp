// SPDX-License-Identifier: MIT
// Several boards driven from several threads at once, each thread on its own handle, while other
// devices come and go: every board ends with exactly what its own thread wrote. Run over every provider,
// and under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "DeviceRequests.h"

namespace {

using qv8dfu::sim::DeviceSpec;

constexpr std::size_t kBoards = 3;
constexpr std::uint16_t kFirstBlock = 0xE000;  // sector 1
constexpr int kBlocks = 24;
constexpr int kComings = 4;  // plug-ins (and unplugs) of a spare device while the boards work

// The bytes that a board's thread writes to block k: its board number in every block.
std::array<std::uint8_t, 8> blockOf(std::size_t board, int k) {
    auto b = static_cast<std::uint8_t>(board);
    auto n = static_cast<std::uint8_t>(k);
    return {b, n, 0x5A, b, n, 0xA5, b, n};
}

std::uint8_t stateOf(std::uint32_t* handle) {
    DfuStatus status{};
    EXPECT_EQ(QVDFU_Getstatus(handle, &status), QVDFU_SUCCESS);
    EXPECT_EQ(status.bStatus, DFU_STATUS_OK);
    return status.bState;
}

// What one thread does to its board: erases sector 1, then programs each block and reads it back.
void writeAndReadBack(std::uint32_t* handle, std::size_t board) {
    const std::vector<std::uint8_t> key = DeviceRequests::unlockKey();
    ASSERT_EQ(QVDFU_Dnload(handle, key.data(), 2, DeviceRequests::kEraseSector1), QVDFU_SUCCESS);
    ASSERT_EQ(stateOf(handle), dfuDNBUSY);
    ASSERT_EQ(stateOf(handle), dfuDNLOAD_IDLE);
    for (int k = 0; k < kBlocks; ++k) {
        auto address = static_cast<std::uint16_t>(kFirstBlock + 8 * k);
        std::array<std::uint8_t, 8> block = blockOf(board, k);
        ASSERT_EQ(QVDFU_Dnload(handle, block.data(), 8, address), QVDFU_SUCCESS);
        ASSERT_EQ(stateOf(handle), dfuDNBUSY);
        ASSERT_EQ(stateOf(handle), dfuDNLOAD_IDLE);
        ASSERT_EQ(QVDFU_Abort(handle), QVDFU_SUCCESS);
        std::array<std::uint8_t, 8> readBack{};
        ASSERT_EQ(QVDFU_Upload(handle, readBack.data(), 8, address), QVDFU_SUCCESS);
        ASSERT_EQ(readBack, block) << "board " << board << ", block " << k;
        ASSERT_EQ(QVDFU_Abort(handle), QVDFU_SUCCESS);
    }
}

TEST_P(DeviceRequests, BoardsOnThreadsOfTheirOwnWhileDevicesComeAndGo) {
    provider_->provide(std::vector<DeviceSpec>(kBoards));
    std::array<std::uint32_t, kBoards> handles{};
    for (std::size_t board = 0; board < kBoards; ++board) {
        ASSERT_EQ(QVDFU_Open(static_cast<std::uint32_t>(board), &handles[board]), QVDFU_SUCCESS);
    }

    std::thread comings([this] {
        DeviceSpec stick;
        stick.dfuInterface = false;
        for (int i = 0; i < kComings; ++i) {
            provider_->plugSpare(i % 2 == 0 ? DeviceSpec{} : stick);
            std::uint32_t count = 0;
            EXPECT_EQ(QVDFU_HandleDeviceChange(0, 0), QVDFU_SUCCESS);
            EXPECT_EQ(QVDFU_EnumGetNbDevices(&count, 0, 0), QVDFU_SUCCESS);
            provider_->unplugSpare();
            EXPECT_EQ(QVDFU_EnumGetNbDevices(&count, 0, 0), QVDFU_SUCCESS);
        }
    });
    std::vector<std::thread> workers;
    for (std::size_t board = 0; board < kBoards; ++board) {
        workers.emplace_back([&handles, board] { writeAndReadBack(&handles[board], board); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    comings.join();

    for (std::size_t board = 0; board < kBoards; ++board) {
        std::vector<std::uint8_t> expected;
        for (int k = 0; k < kBlocks; ++k) {
            std::array<std::uint8_t, 8> block = blockOf(board, k);
            expected.insert(expected.end(), block.begin(), block.end());
        }
        EXPECT_EQ(provider_->memory(board, kFirstBlock, expected.size()), expected) << "board " << board;
        EXPECT_EQ(QVDFU_Close(&handles[board]), QVDFU_SUCCESS);
    }
}

}  // namespace
