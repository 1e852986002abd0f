// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include "device/DeviceSession.h"
#include "device/Sectors.h"
#include "logic/DeviceDiscovery.h"
#include "logic/KeptLines.h"
#include "logic/ProgramState.h"
#include "logic/WindowPort.h"
#include "logic/WindowReporter.h"
#include "platform/Clock.h"

namespace logic {

// What the Read and the Write work with: the window, the window's face of the engine, the clock, the
// open device, the device list that they hold back, and the sector map.
struct OperationContext {
    KeptLines& window;
    WindowReporter& reporter;
    platform::Clock& clock;
    device::DeviceSession& session;
    DeviceDiscovery& devices;
    const ProgramState& state;
};

// True when the user has ticked a sector; otherwise says so, and the operation does not start.
bool sectorTickedOrSaySo(WindowPort& window);

// The ticked sectors in the order the operations work on them (sector 1 first), sector 2 where the last
// device information read put it.
std::vector<device::SectorRange> tickedSectors(const WindowPort& window, const ProgramState& state);

// A Read's or Write's hold on its device, from before its open to after its close. While it lives, a
// change of the device set does not rebuild the list under the operation (one refresh follows when it
// ends); a device that it opened is closed on every path out of the operation, a file error included,
// unless the operation has already tried to close it; and an operation that did not succeed keeps its
// lines on the screen through the refresh that follows it.
class OperationScope {
  public:
    explicit OperationScope(const OperationContext& context)
        : hold_(context.devices), ending_(context.reporter, context.window), context_(context) {
        context.reporter.beginOperation();
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // Opens the device of the selected row; a failed open has been told and closed already.
    bool openSelectedDevice();
    // The operation has shown its success.
    void succeeded() { ending_.succeeded(); }

  private:
    // After the close: the lines of an operation that failed, or whose close failed, are kept.
    class Ending {
      public:
        Ending(WindowReporter& reporter, KeptLines& lines) : reporter_(reporter), lines_(lines) {}
        ~Ending() { lines_.keep(!succeeded_ || reporter_.closeSpokeLast()); }
        Ending(const Ending&) = delete;
        Ending& operator=(const Ending&) = delete;
        void succeeded() { succeeded_ = true; }

      private:
        WindowReporter& reporter_;
        KeptLines& lines_;
        bool succeeded_ = false;
    };

    // Destroyed in reverse order: the device is closed, then the lines are settled, then a remembered
    // refresh runs.
    DeviceDiscovery::Hold hold_;
    Ending ending_;
    const OperationContext& context_;
    std::optional<device::CloseDeviceOnExit> closer_;
};

}  // namespace logic
