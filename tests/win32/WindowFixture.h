// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ControlReading.h"
#include "WindowThread.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "support/Files.h"

namespace win32test {

// A test of the main window on the simulated bus: the boards that the test attaches, the window on a
// thread of its own once the test opens it, a folder for files.
class WindowTest : public ::testing::Test {
  protected:
    void TearDown() override;

    // Creates and shows the window; its FormCreate lists the boards attached so far.
    void openWindow() { window.emplace(); }

    HWND control(win32::ControlId id) const { return window->control(id); }
    std::wstring text(win32::ControlId id) const { return textOf(control(id)); }
    // Waits until the control shows the text; false when it never does.
    bool showsSoon(win32::ControlId id, const std::wstring& expected) const;

    // The device index of every QVDFU_Open since the log was last cleared.
    std::vector<std::uint32_t> openedIndexes() const;
    std::size_t callCount(qv8dfu::sim::ApiFunction function) const;

    // A file of the test's folder, by its name in UTF-8.
    std::filesystem::path file(const std::string& utf8Name) const;
    // A path as the program keeps file names: UTF-8.
    static std::string utf8(const std::filesystem::path& path);

    qv8dfu::sim::SimulatedBus& bus = qv8dfu::sim::SimulatedBus::activate();
    support::TemporaryFolder folder;
    std::optional<WindowThread> window;
};

}  // namespace win32test
