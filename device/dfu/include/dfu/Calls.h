// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "qv8dfu/Functions.h"

namespace dfu {

// The functions of the device library's C API that return a result code, as the library's own list
// names them: Call::Open, Call::Getstatus, ...
using Call = qv8dfu::Function;

inline constexpr int kCallCount = static_cast<int>(qv8dfu::kFunctionCount);

// The C name of the function: "QVDFU_Open", ...
using qv8dfu::nameOf;

// What one call of the library gave back: its result code and which function it was.
struct Result {
    std::uint32_t code;
    Call call;

    bool succeeded() const;
    explicit operator bool() const { return succeeded(); }
};

}  // namespace dfu
