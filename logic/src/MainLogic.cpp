// SPDX-License-Identifier: MIT
#include "logic/MainLogic.h"

#include "device/DeviceDiscovery.h"
#include "device/DeviceInformation.h"
#include "device/DeviceSession.h"
#include "device/ProgramState.h"
#include "flash/ReadOperation.h"
#include "flash/WriteOperation.h"

namespace logic {

struct MainLogic::Parts {
    Parts(device::WindowPort& window, platform::Clock& clock)
        : session(window, state.DeviceHandle),
          information(window, session, state),
          devices(window, information),
          read(window, clock, session, devices, state),
          write(window, clock, session, devices, state) {}

    device::ProgramState state;
    device::DeviceSession session;
    device::DeviceInformation information;
    device::DeviceDiscovery devices;
    flash::ReadOperation read;
    flash::WriteOperation write;
};

MainLogic::MainLogic(device::WindowPort& window, platform::Clock& clock)
    : parts_(std::make_unique<Parts>(window, clock)) {}

MainLogic::~MainLogic() = default;

void MainLogic::FormCreate() {
    parts_->devices.registerForNotifications();
    parts_->devices.RefreshDeviceList();
}

void MainLogic::FormDestroy() {
    parts_->session.closeSilently();
}

void MainLogic::WMDeviceChange(std::uint32_t wParam, std::uint32_t lParam) {
    parts_->devices.WMDeviceChange(wParam, lParam);
}

void MainLogic::WMDfuDevicesChanged() {
    parts_->devices.WMDfuDevicesChanged();
}

void MainLogic::LstBxDFUDevicesClick() {
    parts_->information.LstBxDFUDevicesClick();
}

void MainLogic::BtnReadClick() {
    parts_->read.BtnReadClick();
}

void MainLogic::BtnWriteClick() {
    parts_->write.BtnWriteClick();
}

}  // namespace logic
