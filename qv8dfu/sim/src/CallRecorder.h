// SPDX-License-Identifier: MIT
#pragma once

#include "qv8dfu/DeviceApi.h"

namespace qv8dfu::sim {

class BusState;

// Stands in front of the library while it runs on the simulated bus: every call is first offered to the
// bus's injected faults of whole calls (an injected result replaces the call), then passed on to the
// library, and at the end written to the bus's call log with its result.
class CallRecorder final : public DeviceApi {
  public:
    CallRecorder(BusState& bus, DeviceApi& library) : bus_(bus), library_(library) {}

    std::uint32_t enumGetNbDevices(std::uint32_t* count, std::uintptr_t window,
                                   std::uint32_t message) override;
    std::uint32_t handleDeviceChange() override;
    std::uint32_t getDeviceDescriptor(std::uint32_t index, std::uint8_t* descriptor) override;
    std::uint32_t getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, char* buffer,
                                      std::uint32_t bufferLength) override;
    std::uint32_t getPortPath(std::uint32_t index, char* buffer, std::uint32_t bufferLength) override;
    std::uint32_t open(std::uint32_t index, std::uint32_t* handle) override;
    std::uint32_t close(const std::uint32_t* handle) override;
    std::uint32_t upload(const std::uint32_t* handle, std::uint8_t* buffer, std::uint32_t length,
                         std::uint16_t blockNumber) override;
    std::uint32_t dnload(const std::uint32_t* handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint16_t blockNumber) override;
    std::uint32_t getstatus(const std::uint32_t* handle, DfuStatus* status) override;
    std::uint32_t clrstatus(const std::uint32_t* handle) override;
    std::uint32_t abort(const std::uint32_t* handle) override;
    std::uint32_t checkAttached(const std::uint32_t* handle) override;

  private:
    BusState& bus_;
    DeviceApi& library_;
};

}  // namespace qv8dfu::sim
