// SPDX-License-Identifier: MIT
#include "dfu/Calls.h"

#include <array>

#include "uQV8DFU.h"

namespace dfu {
namespace {

// Indexed by Call.
constexpr std::array<const char*, kCallCount> kNames{
    "QVDFU_EnumGetNbDevices",
    "QVDFU_HandleDeviceChange",
    "QVDFU_GetDeviceDescriptor",
    "QVDFU_GetStringDescriptor",
    "QVDFU_Open",
    "QVDFU_Close",
    "QVDFU_Upload",
    "QVDFU_Dnload",
    "QVDFU_Getstatus",
    "QVDFU_Clrstatus",
    "QVDFU_Abort",
};
static_assert(static_cast<int>(Call::Abort) + 1 == kCallCount);

}  // namespace

const char* nameOf(Call call) {
    return kNames.at(static_cast<std::size_t>(call));
}

bool Result::succeeded() const {
    return code == QVDFU_SUCCESS;
}

}  // namespace dfu
