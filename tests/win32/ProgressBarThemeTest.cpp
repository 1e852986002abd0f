// SPDX-License-Identifier: MIT
// The window's progress bar under the system's visual styles: drawn without them, as the classic smooth
// bar, while a progress bar of the same process that asks for nothing is themed. Run in a process that
// starts with a theme active (scripts/wine-themed sets Wine's own theme for it).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <uxtheme.h>

#include "FormWindow.h"

namespace win32test {
namespace {

TEST(ProgressBarTheme, TheWindowsBarIsDrawnWithoutTheVisualStyles) {
    ASSERT_TRUE(IsThemeActive()) << "the test needs a process with a theme active";
    win32::FormWindow form;
    HWND themed = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, 0, 0, 100, 10,
                                  form.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(themed, nullptr);
    EXPECT_NE(GetWindowTheme(themed), nullptr) << "a progress bar that asks for nothing is themed";
    EXPECT_EQ(GetWindowTheme(form.control(win32::ControlId::PrgrsBrStatus)), nullptr);
    DestroyWindow(themed);
}

}  // namespace
}  // namespace win32test
