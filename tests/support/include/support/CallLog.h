// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "qv8dfu/sim/SimulatedBus.h"

namespace support {

using qv8dfu::sim::ApiFunction;
using qv8dfu::sim::CallRecord;

// The calls as short lines that a test can compare with a literal list: "Open 0", "Getstatus",
// "Upload @EFF3 8", "Dnload @FFFE 2", "Abort", "CheckAttached", "Close", ...
std::vector<std::string> describe(const std::vector<CallRecord>& calls);

// Only the calls of one function.
std::vector<CallRecord> callsOf(const std::vector<CallRecord>& calls, ApiFunction function);

}  // namespace support
