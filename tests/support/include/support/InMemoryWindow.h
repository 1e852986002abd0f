// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logic/MainLogic.h"
#include "logic/WindowPort.h"
#include "platform/WindowMessages.h"

namespace support {

// The main window without a toolkit: it keeps what the logic shows, answers the file dialogs with what
// a test says, and delivers posted messages to the logic when the test pumps them, or, as a modal
// dialog's message loop does, while a dialog or error box is open. Sent messages reach the logic at once.
class InMemoryWindow final : public logic::WindowPort {
  public:
    struct Row {
        std::string text;
        std::uint32_t deviceIndex;
    };
    struct Box {
        bool enabled = false;
        bool ticked = false;
        friend bool operator==(const Box&, const Box&) = default;
    };
    using DialogAnswer = std::function<std::optional<std::string>()>;

    InMemoryWindow() = default;

    // The logic that posted messages are delivered to, as the real window forwards them.
    void deliverTo(logic::MainLogic& logic) { logic_ = &logic; }
    // Delivers every posted message, and those that their handlers post; returns how many.
    std::size_t pumpMessages();

    // What the window shows.
    std::string message1 = "No device connected.";
    std::string message2;
    std::vector<std::string> message1Log;  // every first line shown, in order
    int progressMax = 0;
    int progressPosition = 0;
    std::vector<int> progressPositions;  // every position set, in order
    std::vector<Row> rows;
    int selectedRow = -1;
    std::string product, version, size;
    Box sector1, sector2;
    int updates = 0;
    std::vector<std::string> errorBoxes;

    // How the dialogs and error boxes are answered; by default the dialogs are cancelled. Each runs
    // while the modal dialog is open, before the posted messages are delivered.
    DialogAnswer saveDialog;
    DialogAnswer openDialog;
    std::function<void(const std::string&)> whileErrorBoxIsOpen;

    // Ticks or clears an enabled box, as the user would.
    void tick(device::Sector sector, bool ticked);

    platform::WindowHandle windowHandle() const override { return registration_.handle(); }
    void setMessage1(const std::string& text) override {
        message1 = text;
        message1Log.push_back(text);
    }
    void setMessage2(const std::string& text) override { message2 = text; }
    void setProgressMax(int maximum) override { progressMax = maximum; }
    void setProgressPosition(int position) override;
    void clearDeviceRows() override;
    void addDeviceRow(const std::string& text, std::uint32_t deviceIndex) override;
    int deviceRowCount() const override { return static_cast<int>(rows.size()); }
    void selectDeviceRow(int row) override { selectedRow = row; }
    int selectedDeviceRow() const override { return selectedRow; }
    std::uint32_t deviceIndexOfRow(int row) const override;
    void setInfoText(logic::InfoField field, const std::string& text) override;
    void setSectorBox(device::Sector sector, bool enabled, bool ticked) override;
    bool sectorTicked(device::Sector sector) const override;
    void Update() override { ++updates; }
    std::optional<std::string> runSaveDialog() override { return runDialog(saveDialog); }
    std::optional<std::string> runOpenDialog() override { return runDialog(openDialog); }
    void showErrorBox(const std::string& message) override;

  private:
    std::optional<std::string> runDialog(const DialogAnswer& answer);
    // Hands a message to the logic, as the real window's message handler does.
    void windowProcedure(const platform::WindowMessage& message);
    Box& box(device::Sector sector) { return sector == device::Sector::One ? sector1 : sector2; }

    platform::MessageQueue queue_{
        [this](const platform::WindowMessage& message) { windowProcedure(message); }};
    platform::WindowRegistration registration_{queue_};
    logic::MainLogic* logic_ = nullptr;
};

}  // namespace support
