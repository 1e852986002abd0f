// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <vector>

#include "device/Sectors.h"
#include "flash/Jobs.h"
#include "logic/DeviceDiscovery.h"
#include "logic/KeptLines.h"
#include "logic/ProgramState.h"
#include "logic/WindowPort.h"
#include "logic/WindowReporter.h"
#include "platform/Clock.h"

namespace logic {

// What the Read and the Write work with: the window, the window's face of the engine, the engine's jobs
// on the window's device, the device list that they hold back, and the sector map.
struct OperationContext {
    KeptLines& window;
    WindowReporter& reporter;
    flash::Jobs& jobs;
    DeviceDiscovery& devices;
    const ProgramState& state;
};

// True when the user has ticked a sector; otherwise says so, and the operation does not start.
bool sectorTickedOrSaySo(WindowPort& window);

// The ticked sectors in the order the operations work on them (sector 1 first), sector 2 where the last
// device information read put it.
std::vector<device::SectorRange> tickedSectors(const WindowPort& window, const ProgramState& state);

// The device of the selected row: how the engine opens it; nothing when no row is selected.
std::optional<flash::Opener> selectedDevice(const WindowPort& window);

// A Read's or Write's hold on its device, from before its job's open to after its close. While it
// lives, a change of the device set does not rebuild the list under the operation (one refresh follows
// when it ends), and an operation that did not succeed keeps its lines on the screen through the
// refresh that follows it.
class OperationScope {
  public:
    explicit OperationScope(const OperationContext& context)
        : hold_(context.devices), ending_(context.reporter, context.window) {
        context.reporter.beginOperation();
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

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

    // Destroyed in reverse order: the lines are settled, then a remembered refresh runs.
    DeviceDiscovery::Hold hold_;
    Ending ending_;
};

}  // namespace logic
