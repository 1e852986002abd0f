// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <variant>

#include "dfu/Calls.h"
#include "uQV8DFU.h"

namespace device {

// The comparisons made between requests: a status read whose bStatus must be 0 and whose bState must
// be one of the states that the check accepts.
enum class StatusCheck {
    Idle,                // before an erase request
    IdleOrDownloadIdle,  // before a block download
    DownloadBusy,        // right after a download request
    DownloadIdle,        // after the device's busy time
};

// Why a step on the open device failed: a library call that did not succeed, ...
struct CallFailed {
    dfu::Result result;
};
// ... a status that a check did not accept, ...
struct CheckFailed {
    StatusCheck check;
    DfuStatus status;
};
// ... or a device that announced a longer busy time than any working loader needs.
struct UnreasonableWait {
    std::uint32_t askedMs;
    std::uint32_t limitMs;
};
using Failure = std::variant<CallFailed, CheckFailed, UnreasonableWait>;

// True when the failure means that the board has left the bus (unplugged or reset).
bool isDeviceGone(const Failure& failure);

// Told of every failure on the open device as it happens, before the device is closed for it, and of
// every close that failed. Each face turns these into what its user sees.
class SessionEvents {
  public:
    virtual void failed(const Failure& failure) = 0;
    virtual void closeFailed(const dfu::Result& close) = 0;

  protected:
    ~SessionEvents() = default;
};

}  // namespace device
