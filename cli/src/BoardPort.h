// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/WindowPort.h"

namespace cli {

// The window port of one board: the device code that the window runs on (device information, status
// checks, erase and programming) reports here instead of to a window. The port keeps the message
// lines, the information fields and the sector boxes; the list holds the one board, selected. It has no
// dialogs: the command line names its files itself.
class BoardPort final : public device::WindowPort {
  public:
    explicit BoardPort(std::uint32_t deviceIndex) : deviceIndex_(deviceIndex) {}

    platform::WindowHandle windowHandle() const override { return 0; }
    void setMessage1(const std::string& text) override { message1_ = text; }
    void setMessage2(const std::string& text) override { message2_ = text; }
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void clearDeviceRows() override {}
    void addDeviceRow(const std::string&, std::uint32_t) override {}
    int deviceRowCount() const override { return 1; }
    void selectDeviceRow(int) override {}
    int selectedDeviceRow() const override { return 0; }
    std::uint32_t deviceIndexOfRow(int) const override { return deviceIndex_; }
    void setInfoText(device::InfoField field, const std::string& text) override;
    void setSectorBox(device::Sector sector, bool enabled, bool ticked) override;
    bool sectorTicked(device::Sector sector) const override { return boxOf(sector).ticked; }
    void Update() override {}
    std::optional<std::string> runSaveDialog() override { return std::nullopt; }
    std::optional<std::string> runOpenDialog() override { return std::nullopt; }
    void showErrorBox(const std::string& message) override { message2_ = message; }

    // The message lines as the device code last set them, joined: "Error: ... (must be IDLE/OK)".
    std::string messages() const;
    void clearMessages();
    const std::string& info(device::InfoField field) const {
        return info_.at(static_cast<std::size_t>(field));
    }
    // Whether the device information gave this sector.
    bool sectorOffered(device::Sector sector) const { return boxOf(sector).enabled; }

  private:
    struct Box {
        bool enabled = false;
        bool ticked = false;
    };
    const Box& boxOf(device::Sector sector) const { return boxes_.at(sector == device::Sector::One ? 0 : 1); }

    std::uint32_t deviceIndex_;
    std::string message1_;
    std::string message2_;
    std::array<std::string, 3> info_;
    std::array<Box, 2> boxes_{};
};

}  // namespace cli
