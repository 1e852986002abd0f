// SPDX-License-Identifier: MIT
#include "logic/MainLogic.h"

#include "device/DeviceSession.h"
#include "flash/Jobs.h"
#include "logic/DeviceDiscovery.h"
#include "logic/DeviceInfoPanel.h"
#include "logic/KeptLines.h"
#include "logic/ProgramState.h"
#include "logic/ReadOperation.h"
#include "logic/WindowReporter.h"
#include "logic/WriteOperation.h"

namespace logic {

// Members are built in declaration order, and each one takes references to members declared before
// it. Reordering the declarations would hand out references to objects not yet constructed.
struct MainLogic::Parts {
    Parts(WindowPort& window, platform::Clock& clock)
        : lines(window),
          reporter(lines, clock),
          session(reporter, state.DeviceHandle),
          jobs(session, clock, reporter),
          information(lines, reporter, jobs, state),
          devices(lines, information),
          operations{lines, reporter, jobs, devices, state},
          read(operations),
          write(operations) {}

    // This has no initializer and is built first, so state.DeviceHandle exists before session
    // binds to it.
    ProgramState state;
    KeptLines lines;
    WindowReporter reporter;
    device::DeviceSession session;
    flash::Jobs jobs;
    DeviceInfoPanel information;
    DeviceDiscovery devices;
    // This is one shared context of references, given to both read and write.
    OperationContext operations;
    ReadOperation read;
    WriteOperation write;
};

// Parts lives behind a unique_ptr. The destructor is defaulted here, where Parts is a complete
// type, as unique_ptr requires.
MainLogic::MainLogic(WindowPort& window, platform::Clock& clock)
    : parts_(std::make_unique<Parts>(window, clock)) {}

MainLogic::~MainLogic() = default;

void MainLogic::FormCreate() {
    // Registers for device notifications first, then fills the device list.
    parts_->devices.registerForNotifications();
    parts_->devices.RefreshDeviceList();
}

void MainLogic::FormDestroy() {
    // Closes the session without reporting a failure, as the window goes away.
    parts_->session.closeSilently();
}

void MainLogic::WMDeviceChange(std::uint32_t wParam, std::uint32_t lParam) {
    parts_->devices.WMDeviceChange(wParam, lParam);
}

void MainLogic::WMDfuDevicesChanged() {
    parts_->devices.WMDfuDevicesChanged();
}

// The user's own actions end the time in which a failed operation's lines are kept.
void MainLogic::LstBxDFUDevicesClick() {
    parts_->lines.keep(false);
    parts_->information.LstBxDFUDevicesClick();
}

void MainLogic::BtnReadClick() {
    parts_->lines.keep(false);
    parts_->read.BtnReadClick();
}

void MainLogic::BtnWriteClick() {
    parts_->lines.keep(false);
    parts_->write.BtnWriteClick();
}

}  // namespace logic
