// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "logic/WindowPort.h"
#include "platform/Clock.h"
#include "platform/WindowMessages.h"
#include "win32/ControlId.h"

// After the project's headers: windows.h defines PostMessage and SendMessage as macros.
#include <windows.h>
#undef PostMessage
#undef SendMessage

namespace win32 {

// The main window on Windows, built of the system's own controls: it shows the program's state through
// the window port, which the program's logic (owned here) drives, and hands the window's events to the
// logic's handlers. An exception that escapes a handler is shown in an error box, and the window goes
// on. Everything runs on the thread that creates it, which runs the message loop.
class TFrmMainWin32 final : public logic::WindowPort {
  public:
    // Builds the window, hidden, and runs the logic's FormCreate. The logic sleeps on clock. Throws
    // std::system_error when the system refuses to create the window.
    explicit TFrmMainWin32(platform::Clock& clock = platform::steadyClock());
    // Destroys the window, which runs the logic's FormDestroy, unless the user has closed it already.
    ~TFrmMainWin32();
    TFrmMainWin32(const TFrmMainWin32&) = delete;
    TFrmMainWin32& operator=(const TFrmMainWin32&) = delete;

    // The window, shown with ShowWindow; closing it ends the thread's message loop.
    HWND handle() const;

    // logic::WindowPort. Texts are Latin-1; file names are returned in UTF-8.
    platform::WindowHandle windowHandle() const override;
    void setMessage1(const std::string& text) override;
    void setMessage2(const std::string& text) override;
    void setProgressMax(int maximum) override;
    void setProgressPosition(int position) override;
    void clearDeviceRows() override;
    void addDeviceRow(const std::string& text, std::uint32_t deviceIndex) override;
    int deviceRowCount() const override;
    void selectDeviceRow(int row) override;
    int selectedDeviceRow() const override;
    std::uint32_t deviceIndexOfRow(int row) const override;
    void setInfoText(logic::InfoField field, const std::string& text) override;
    void setSectorBox(device::Sector sector, bool enabled, bool ticked) override;
    bool sectorTicked(device::Sector sector) const override;
    void Update() override;
    std::optional<std::string> runSaveDialog() override;
    std::optional<std::string> runOpenDialog() override;
    void showErrorBox(const std::string& message) override;

  private:
    struct Parts;

    HWND control(ControlId id) const;
    // Shows a Latin-1 text in a control, unless it shows it already.
    void showText(ControlId id, const std::string& latin1);
    // Runs a handler of the logic; an exception it lets through is shown, and the window goes on.
    void handleEvent(const std::function<void()>& handler);
    void showError(std::string_view caption, const std::string& message);

    // The window and its controls, the file dialogs, the window's registration for messages and the
    // logic.
    std::unique_ptr<Parts> parts_;
};

}  // namespace win32
