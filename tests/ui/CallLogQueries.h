// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "qv8dfu/sim/SimulatedBus.h"

// How many calls of a library function the log holds.
inline int countCalls(const std::vector<qv8dfu::sim::CallRecord>& log, qv8dfu::sim::ApiFunction function) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const qv8dfu::sim::CallRecord& call) {
        return call.function == function;
    }));
}

// The device indexes that the log's QVDFU_Open calls opened, in order.
inline std::vector<std::uint32_t> openedIndexes(const std::vector<qv8dfu::sim::CallRecord>& log) {
    std::vector<std::uint32_t> indexes;
    for (const qv8dfu::sim::CallRecord& call : log) {
        if (call.function == qv8dfu::sim::ApiFunction::Open) {
            indexes.push_back(call.index);
        }
    }
    return indexes;
}
