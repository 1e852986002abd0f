// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "uQV8DFU.h"

namespace qv8dfu {

// The library's C functions as one C++ interface, one method per function with the same arguments and
// results. The C functions call whatever stands in front: the library itself, or a decorator that a
// transport places before it to watch or steer whole calls (the simulated bus's call log and injected
// faults) and that passes the calls on to the library.
class DeviceApi {
  public:
    virtual std::uint32_t enumGetNbDevices(std::uint32_t* count, std::uintptr_t window,
                                           std::uint32_t message) = 0;
    virtual std::uint32_t handleDeviceChange() = 0;
    virtual std::uint32_t getDeviceDescriptor(std::uint32_t index, std::uint8_t* descriptor) = 0;
    virtual std::uint32_t getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, char* buffer,
                                              std::uint32_t bufferLength) = 0;
    virtual std::uint32_t getPortPath(std::uint32_t index, char* buffer, std::uint32_t bufferLength) = 0;
    // *handle is 0 already: the C function clears it before any failure can happen.
    virtual std::uint32_t open(std::uint32_t index, std::uint32_t* handle) = 0;
    virtual std::uint32_t close(const std::uint32_t* handle) = 0;
    virtual std::uint32_t upload(const std::uint32_t* handle, std::uint8_t* buffer, std::uint32_t length,
                                 std::uint16_t blockNumber) = 0;
    virtual std::uint32_t dnload(const std::uint32_t* handle, const std::uint8_t* data, std::uint32_t length,
                                 std::uint16_t blockNumber) = 0;
    virtual std::uint32_t getstatus(const std::uint32_t* handle, DfuStatus* status) = 0;
    virtual std::uint32_t clrstatus(const std::uint32_t* handle) = 0;
    virtual std::uint32_t abort(const std::uint32_t* handle) = 0;
    virtual std::uint32_t checkAttached(const std::uint32_t* handle) = 0;

  protected:
    ~DeviceApi() = default;
};

}  // namespace qv8dfu
