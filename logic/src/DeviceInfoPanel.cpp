// SPDX-License-Identifier: MIT
#include "logic/DeviceInfoPanel.h"

#include "logic/Reporting.h"

namespace logic {

void clearDeviceInformation(WindowPort& window) {
    window.setInfoText(InfoField::Product, {});
    window.setInfoText(InfoField::Version, {});
    window.setInfoText(InfoField::Size, {});
    window.setSectorBox(device::Sector::One, false, false);
    window.setSectorBox(device::Sector::Two, false, false);
}

void DeviceInfoPanel::ReadDeviceInfo() {
    flashSizeDefaulted_ = false;
    const int row = window_.selectedDeviceRow();
    if (row < 0) {
        return;
    }
    reporter_.beginOperation();
    if (!session_.open(window_.deviceIndexOfRow(row))) {
        return;
    }
    device::CloseDeviceOnExit closer(session_);
    if (!session_.EnterIdleState()) {
        reporter_.showOperationLines({"Error: Cannot go in DFU_IDLE state.", ""});
        return;
    }
    clearDeviceInformation(window_);
    showMessages(window_, "Reading device " + std::to_string(row) + " informations...");
    show(device::ReadDeviceInfo(session_));
}

void DeviceInfoPanel::show(const device::DeviceInformation& information) {
    if (information.product) {
        window_.setInfoText(InfoField::Product, *information.product);
    }
    if (information.version) {
        window_.setInfoText(InfoField::Version, *information.version);
    }
    if (!information.complete()) {
        return;
    }
    window_.setMessage2("OK !");
    window_.setInfoText(InfoField::Size, std::to_string(*information.reportedFlashKb) + "kb");
    if (information.flashSizeDefaulted()) {
        showMessages(window_, "Error: Incorrect flash size.", "(Defaulted to 16kb)");
        flashSizeDefaulted_ = true;
    }
    const device::SectorMap sectors = information.sectors();
    window_.setSectorBox(device::Sector::One, true, true);
    if (sectors.sector2) {
        window_.setSectorBox(device::Sector::Two, true, true);
        state_.Sector2 = *sectors.sector2;
    }
}

}  // namespace logic
