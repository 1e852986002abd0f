// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "DeviceProvider.h"
#include "uQV8DFU.h"
#include "vondrel/Settings.h"

// The library's requests to a device, whichever way the device is provided (the test parameter).
// Its members are public so that the cases of table-driven tests can use them.
class DeviceRequests : public testing::TestWithParam<ProviderFactory> {
  public:
    static constexpr std::uint16_t kEraseSector1 = 0xFFFE;
    static constexpr std::uint16_t kEraseSector2 = 0xFFFD;
    static constexpr std::uint16_t kEraseAll = 0xFFFF;

    void SetUp() override { provider_ = GetParam().make(); }

    void TearDown() override {
        if (handle_ != 0) {
            QVDFU_Close(&handle_);
        }
    }

    // Provides the devices and opens the first.
    void openDevice(const std::vector<qv8dfu::sim::DeviceSpec>& devices = {qv8dfu::sim::DeviceSpec{}}) {
        provider_->provide(devices);
        ASSERT_EQ(QVDFU_Open(0, &handle_), QVDFU_SUCCESS);
    }

    DfuStatus getstatus() {
        DfuStatus status{};
        EXPECT_EQ(QVDFU_Getstatus(&handle_, &status), QVDFU_SUCCESS);
        return status;
    }

    // Reads the status and checks state and status code.
    void expectState(std::uint8_t bState, std::uint8_t bStatus = DFU_STATUS_OK) {
        DfuStatus status = getstatus();
        EXPECT_EQ(status.bState, bState);
        EXPECT_EQ(status.bStatus, bStatus);
    }

    std::uint32_t dnload(const std::vector<std::uint8_t>& data, std::uint16_t blockNumber) {
        return QVDFU_Dnload(&handle_, data.data(), static_cast<std::uint32_t>(data.size()), blockNumber);
    }

    std::vector<std::uint8_t> upload(std::uint16_t blockNumber, std::uint32_t length) {
        std::vector<std::uint8_t> bytes(length);
        EXPECT_EQ(QVDFU_Upload(&handle_, bytes.data(), length, blockNumber), QVDFU_SUCCESS);
        return bytes;
    }

    static std::vector<std::uint8_t> unlockKey() {
        return {vondrel::kEraseUnlockKey.begin(), vondrel::kEraseUnlockKey.end()};
    }

    // Erases as the program does: the erase request, the busy status, the wait, the idle status, the abort.
    void erase(std::uint16_t blockNumber) {
        ASSERT_EQ(dnload(unlockKey(), blockNumber), QVDFU_SUCCESS);
        DfuStatus busy = getstatus();
        ASSERT_EQ(busy.bState, dfuDNBUSY);
        provider_->clock().advance(std::chrono::milliseconds(QVDFU_PollTimeout(&busy)));
        expectState(dfuDNLOAD_IDLE);
        ASSERT_EQ(QVDFU_Abort(&handle_), QVDFU_SUCCESS);
        expectState(dfuIDLE);
    }

    // Programs one block as the program does, from dfuIDLE or dfuDNLOAD-IDLE to dfuDNLOAD-IDLE.
    void program(const std::vector<std::uint8_t>& block, std::uint16_t address) {
        ASSERT_EQ(dnload(block, address), QVDFU_SUCCESS);
        DfuStatus busy = getstatus();
        ASSERT_EQ(busy.bState, dfuDNBUSY);
        provider_->clock().advance(std::chrono::milliseconds(QVDFU_PollTimeout(&busy)));
        expectState(dfuDNLOAD_IDLE);
    }

    std::unique_ptr<DeviceProvider> provider_;
    std::uint32_t handle_ = 0;
};
