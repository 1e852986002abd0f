// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace dfu {

// The eleven functions of the device library's C API.
enum class Call {
    EnumGetNbDevices,
    HandleDeviceChange,
    GetDeviceDescriptor,
    GetStringDescriptor,
    Open,
    Close,
    Upload,
    Dnload,
    Getstatus,
    Clrstatus,
    Abort,
};

inline constexpr int kCallCount = 11;

// The C name of the function: "QVDFU_Open", ...
const char* nameOf(Call call);

// What one call of the library gave back: its result code and which function it was.
struct Result {
    std::uint32_t code;
    Call call;

    bool succeeded() const;
    explicit operator bool() const { return succeeded(); }
};

}  // namespace dfu
