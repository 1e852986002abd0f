// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include "logic/MainLogic.h"
#include "platform/Clock.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "support/CallLog.h"
#include "support/InMemoryWindow.h"

namespace support {

// The program's logic behind an in-memory window, on a freshly activated simulated bus, in virtual time.
class LogicWorld {
  public:
    LogicWorld() {
        bus.setClock(clock);
        window.deliverTo(logic);
    }

    // The calls since the last clearLog, as short lines.
    std::vector<std::string> calls() const { return describe(bus.callLog()); }
    std::vector<CallRecord> callsOf(ApiFunction function) const {
        return support::callsOf(bus.callLog(), function);
    }

    // Starts the program (the window's creation) and forgets the calls it made.
    void start() {
        logic.FormCreate();
        bus.clearLog();
    }

    qv8dfu::sim::SimulatedBus& bus = qv8dfu::sim::SimulatedBus::activate();
    platform::VirtualClock clock;
    InMemoryWindow window;
    logic::MainLogic logic{window, clock};
};

class LogicFixture : public ::testing::Test, protected LogicWorld {};

// A code that shows both rules of the error-code line: leading zeros and upper-case letters.
inline constexpr std::uint32_t kInjectedCode = 0x00C0FFEE;
inline constexpr const char* kInjectedCodeLine = "Error #00C0FFEEh";

inline DfuStatus statusOf(std::uint8_t bState, std::uint8_t bStatus = DFU_STATUS_OK,
                          std::uint32_t pollMs = 0) {
    return DfuStatus{bStatus,
                     {static_cast<std::uint8_t>(pollMs), static_cast<std::uint8_t>(pollMs >> 8),
                      static_cast<std::uint8_t>(pollMs >> 16)},
                     bState,
                     0};
}

}  // namespace support
