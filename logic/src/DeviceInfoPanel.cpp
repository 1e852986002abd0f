// SPDX-License-Identifier: MIT
#include "logic/DeviceInfoPanel.h"

#include "logic/Reporting.h"

namespace logic {

// Sets both sector boxes with false for both flags, the reverse of the true, true that show() sets
// once a device has given complete information.
void clearDeviceInformation(WindowPort& window) {
    window.setInfoText(InfoField::Product, {});
    window.setInfoText(InfoField::Version, {});
    window.setInfoText(InfoField::Size, {});
    window.setSectorBox(device::Sector::One, false, false);
    window.setSectorBox(device::Sector::Two, false, false);
}

// The read-information job's hooks. beforeWork() empties the panel and names the row being read,
// and always returns true. workEnded() either reports that the device would not go idle or shows
// whatever information came back.
class DeviceInfoPanel::InfoSteps final : public flash::JobSteps<flash::InfoOutcome> {
  public:
    InfoSteps(DeviceInfoPanel& panel, int row) : panel_(panel), row_(row) {}

    bool beforeWork() override {
        clearDeviceInformation(panel_.window_);
        showMessages(panel_.window_, "Reading device " + std::to_string(row_) + " informations...");
        return true;
    }
    void workEnded(const flash::InfoOutcome& outcome) override {
        // Only a stop at GettingIdle gets the not-idle report. Any other outcome, failed or not,
        // goes to show(), which fills in only what the information holds.
        if (flash::stoppedAt(outcome.stoppedAt, flash::Step::GettingIdle)) {
            panel_.reporter_.showNotIdle();
        } else {
            panel_.show(outcome.information);
        }
    }

  private:
    DeviceInfoPanel& panel_;
    int row_;
};

void DeviceInfoPanel::ReadDeviceInfo() {
    // The flag is reset before the row check, so even a click with no row selected clears it.
    flashSizeDefaulted_ = false;
    const int row = window_.selectedDeviceRow();
    if (row < 0) {
        return;
    }
    // Clears the reporter's kept cause and close flag before the job can report anything.
    reporter_.beginOperation();
    InfoSteps steps(*this, row);
    jobs_.readInformation(flash::byDeviceIndex(window_.deviceIndexOfRow(row)), steps);
}

// Product and version are shown as soon as each is present, even for incomplete information. The
// size, "OK !" and the sector boxes need complete().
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
    // For example, a reportedFlashKb of 16 shows "16kb".
    window_.setInfoText(InfoField::Size, std::to_string(*information.reportedFlashKb) + "kb");
    if (information.flashSizeDefaulted()) {
        // Both message lines are replaced here, so the "OK !" set just above does not stay
        // visible.
        showMessages(window_, "Error: Incorrect flash size.", "(Defaulted to 16kb)");
        flashSizeDefaulted_ = true;
    }
    const device::SectorMap sectors = information.sectors();
    window_.setSectorBox(device::Sector::One, true, true);
    // Only a map with a second sector enables its box and updates state_.Sector2. Otherwise
    // state_.Sector2 keeps its earlier value and the box stays as beforeWork() cleared it.
    if (sectors.sector2) {
        window_.setSectorBox(device::Sector::Two, true, true);
        state_.Sector2 = *sectors.sector2;
    }
}

}  // namespace logic
