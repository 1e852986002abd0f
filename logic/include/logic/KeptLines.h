// SPDX-License-Identifier: MIT
#pragma once

#include "logic/WindowPort.h"

namespace logic {

// The window as the program's logic writes to it. After an operation that failed, its two message
// lines stay on the screen until the user's next action: a device-list refresh that runs meanwhile
// (held back by the operation, or arriving after it) rebuilds the list, the information fields and the
// sector boxes as always, but its own lines are not shown, so the user who pressed Read or Write reads
// what happened to the board.
class KeptLines final : public WindowPort {
  public:
    explicit KeptLines(WindowPort& window) : window_(window) {}

    // Whether the lines on the screen are kept from now on.
    void keep(bool keep) { keep_ = keep; }

    platform::WindowHandle windowHandle() const override { return window_.windowHandle(); }
    void setMessage1(const std::string& text) override {
        if (!keep_) {
            window_.setMessage1(text);
        }
    }
    void setMessage2(const std::string& text) override {
        if (!keep_) {
            window_.setMessage2(text);
        }
    }
    void setProgressMax(int maximum) override { window_.setProgressMax(maximum); }
    void setProgressPosition(int position) override { window_.setProgressPosition(position); }
    void clearDeviceRows() override { window_.clearDeviceRows(); }
    void addDeviceRow(const std::string& text, std::uint32_t deviceIndex) override {
        window_.addDeviceRow(text, deviceIndex);
    }
    int deviceRowCount() const override { return window_.deviceRowCount(); }
    void selectDeviceRow(int row) override { window_.selectDeviceRow(row); }
    int selectedDeviceRow() const override { return window_.selectedDeviceRow(); }
    std::uint32_t deviceIndexOfRow(int row) const override { return window_.deviceIndexOfRow(row); }
    void setInfoText(InfoField field, const std::string& text) override { window_.setInfoText(field, text); }
    void setSectorBox(device::Sector sector, bool enabled, bool ticked) override {
        window_.setSectorBox(sector, enabled, ticked);
    }
    bool sectorTicked(device::Sector sector) const override { return window_.sectorTicked(sector); }
    void Update() override { window_.Update(); }
    std::optional<std::string> runSaveDialog() override { return window_.runSaveDialog(); }
    std::optional<std::string> runOpenDialog() override { return window_.runOpenDialog(); }
    void showErrorBox(const std::string& message) override { window_.showErrorBox(message); }

  private:
    WindowPort& window_;
    bool keep_ = false;
};

}  // namespace logic
