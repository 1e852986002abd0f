// SPDX-License-Identifier: MIT
#include "support/InMemoryWindow.h"

#include <stdexcept>

#include "platform/DeviceNotifications.h"
#include "uQV8DFU.h"

namespace support {

// Runs until the queue is empty, so messages that the logic posts while handling one are delivered
// in the same call.
std::size_t InMemoryWindow::pumpMessages() {
    return queue_.dispatchAll([this](const platform::WindowMessage& message) { windowProcedure(message); });
}

void InMemoryWindow::windowProcedure(const platform::WindowMessage& message) {
    // Until deliverTo has been called, messages are still taken off the queue but have no effect.
    if (logic_ == nullptr) {
        return;
    }
    // Only device-change and DFU-device-change messages reach the logic; the window ignores any
    // other message.
    if (message.message == platform::WM_DEVICECHANGE) {
        logic_->WMDeviceChange(message.wParam, message.lParam);
    } else if (message.message == WM_DFU_DEVICES_CHANGED) {
        logic_->WMDfuDevicesChanged();
    }
}

void InMemoryWindow::tick(device::Sector sector, bool ticked) {
    // Refuses a box the logic disabled, so a test cannot reach a state the real user could not.
    if (!box(sector).enabled) {
        throw std::logic_error("a disabled check box cannot be ticked");
    }
    box(sector).ticked = ticked;
}

void InMemoryWindow::setProgressPosition(int position) {
    progressPosition = position;
    progressPositions.push_back(position);
}

void InMemoryWindow::clearDeviceRows() {
    rows.clear();
    // The selection is reset with the rows, because an old row number would point past the new
    // list.
    selectedRow = -1;
}

void InMemoryWindow::addDeviceRow(const std::string& text, std::uint32_t deviceIndex) {
    rows.push_back({text, deviceIndex});
}

std::uint32_t InMemoryWindow::deviceIndexOfRow(int row) const {
    // at() throws for a row past the end, and a selection of -1 also throws, since it casts to a
    // huge index.
    return rows.at(static_cast<std::size_t>(row)).deviceIndex;
}

void InMemoryWindow::setInfoText(logic::InfoField field, const std::string& text) {
    switch (field) {
        case logic::InfoField::Product:
            product = text;
            break;
        case logic::InfoField::Version:
            version = text;
            break;
        case logic::InfoField::Size:
            size = text;
            break;
    }
}

void InMemoryWindow::setSectorBox(device::Sector sector, bool enabled, bool ticked) {
    // Both flags are replaced together, so a box disabled by the logic also takes the ticked state
    // it is given.
    box(sector) = {enabled, ticked};
}

bool InMemoryWindow::sectorTicked(device::Sector sector) const {
    return (sector == device::Sector::One ? sector1 : sector2).ticked;
}

void InMemoryWindow::showErrorBox(const std::string& message) {
    errorBoxes.push_back(message);
    // The test's hook sees the box while it is open; the pump that follows delivers what was
    // posted meanwhile, as a modal loop does, before control returns to the logic.
    if (whileErrorBoxIsOpen) {
        whileErrorBoxIsOpen(message);
    }
    pumpMessages();
}

std::optional<std::string> InMemoryWindow::runDialog(const DialogAnswer& answer) {
    // With no answer set, the dialog counts as cancelled; the answer is taken before the pump, so
    // it sees the state from before the posted messages are delivered.
    std::optional<std::string> chosen = answer ? answer() : std::nullopt;
    pumpMessages();
    return chosen;
}

}  // namespace support
