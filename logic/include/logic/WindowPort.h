// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/Sectors.h"
#include "platform/WindowMessages.h"

namespace logic {

enum class InfoField { Product, Version, Size };

// What the program's logic sees of the main window. The Qt window implements it with real widgets;
// tests implement it with an in-memory form that records what was shown.
//
// The texts of the controls are single-byte Latin-1: the messages are ASCII, and the device's strings
// arrive as the bytes the device sent, one character each. File names are in the system's encoding of
// file names, as the file dialogs return them; so is the error box's message, which is ASCII apart from
// the file names it names.
class WindowPort {
  public:
    // The handle under which the window receives posted messages.
    virtual platform::WindowHandle windowHandle() const = 0;

    // The two lines of the "Messages" group: what happened or is under way, and its detail.
    virtual void setMessage1(const std::string& text) = 0;
    virtual void setMessage2(const std::string& text) = 0;

    // The progress bar: the number of steps of a phase and the step reached (0 is an empty bar).
    virtual void setProgressMax(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;

    // The device list: rows of text, each with the device index of the device it shows.
    virtual void clearDeviceRows() = 0;
    virtual void addDeviceRow(const std::string& text, std::uint32_t deviceIndex) = 0;
    virtual int deviceRowCount() const = 0;
    virtual void selectDeviceRow(int row) = 0;
    // The selected row, or -1 when none is selected.
    virtual int selectedDeviceRow() const = 0;
    virtual std::uint32_t deviceIndexOfRow(int row) const = 0;

    // The "Device Informations" fields.
    virtual void setInfoText(InfoField field, const std::string& text) = 0;

    // The sector check boxes.
    virtual void setSectorBox(device::Sector sector, bool enabled, bool ticked) = 0;
    virtual bool sectorTicked(device::Sector sector) const = 0;

    // Repaints at once what has changed since the last repaint; handles no input.
    virtual void Update() = 0;

    // The modal file dialogs: the chosen file name, or nothing when the user cancelled. While one is
    // open the window's thread handles posted messages.
    virtual std::optional<std::string> runSaveDialog() = 0;  // SvDlgRead
    virtual std::optional<std::string> runOpenDialog() = 0;  // OpnDlgWrite

    // A modal error box: caption "Error", the error icon, the message and one "OK" button. Returns when
    // the user has closed it; meanwhile the window's thread handles posted messages.
    virtual void showErrorBox(const std::string& message) = 0;

  protected:
    ~WindowPort() = default;
};

}  // namespace logic
