/*
 * Owns the program state and the objects built on it, and forwards each window event to the single
 * object that handles it. Device changes go to the device list, a list click to the information
 * view, and Read and Write clicks to their operations. Creation registers for notifications and
 * fills the list; destruction closes the connection without reporting.
 */
#include "flash/MainLogic.h"

#include "device/Connection.h"
#include "device/DeviceInformation.h"
#include "device/DeviceList.h"
#include "device/ProgramState.h"
#include "flash/ReadOperation.h"
#include "flash/WriteOperation.h"

namespace flash {

// Members are built in declaration order. So state exists before connection takes its
// DeviceHandle, and each later part receives only parts declared above it.
struct MainLogic::Parts {
    Parts(device::WindowPort& window, platform::Clock& clock)
        : connection(window, state.DeviceHandle),
          information(window, connection, state),
          devices(window, information),
          read(window, clock, connection, devices, state),
          write(window, clock, connection, devices, state) {}

    device::ProgramState state;
    device::Connection connection;
    device::DeviceInformation information;
    device::DeviceList devices;
    ReadOperation read;
    WriteOperation write;
};

MainLogic::MainLogic(device::WindowPort& window, platform::Clock& clock)
    : parts_(std::make_unique<Parts>(window, clock)) {}

MainLogic::~MainLogic() = default;

void MainLogic::FormCreate() {
    parts_->devices.registerForNotifications();
    parts_->devices.RefreshDeviceList();
}

void MainLogic::FormDestroy() {
    parts_->connection.closeSilently();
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

}  // namespace flash
