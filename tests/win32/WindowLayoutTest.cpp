// SPDX-License-Identifier: MIT
// The main window as it opens with no board attached, read through the system: the window's frame,
// caption, place and size; every control's class, parent, caption, place, size, settings and state; the
// font; the tab order as the Tab key follows it.
#include <algorithm>
#include <vector>

#include "ExpectedLayout.h"
#include "UserInput.h"
#include "Waiting.h"
#include "WindowFixture.h"

namespace win32test {
namespace {

using win32::ControlId;

class WindowLayoutTest : public WindowTest {
  protected:
    void SetUp() override { openWindow(); }
};

TEST_F(WindowLayoutTest, TheWindowHasItsCaptionAndASingleBorder) {
    const HWND form = window->window();
    EXPECT_EQ(classOf(form), win32::kFormClassName);
    EXPECT_EQ(textOf(form), designText(form::kWindow.caption));
    const LONG style = styleOf(form);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_TRUE(IsWindowVisible(form));
}

TEST_F(WindowLayoutTest, TheWindowAndEveryControlStandWhereTheyAreDesigned) {
    expectDesignedWindow(window->window(), 96);
}

TEST_F(WindowLayoutTest, EveryControlStartsWithItsCaptionAndState) {
    for (const DesignedControl& c : designedControls()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.id), c.caption);
        EXPECT_EQ(IsWindowEnabled(control(c.id)) != FALSE, c.enabled);
    }
}

TEST_F(WindowLayoutTest, EveryControlShowsTheClassicEightPointFont) {
    for (const DesignedControl& c : designedControls()) {
        SCOPED_TRACE(c.name);
        const auto font = reinterpret_cast<HFONT>(SendMessageW(control(c.id), WM_GETFONT, 0, 0));
        LOGFONTW shape{};
        ASSERT_EQ(GetObjectW(font, sizeof shape, &shape), static_cast<int>(sizeof shape));
        EXPECT_EQ(shape.lfFaceName, designText(form::kFont.family));
        // The font's points at 96 dots per inch: its character height in pixels.
        EXPECT_EQ(shape.lfHeight, -form::kFont.pixelHeight);
        EXPECT_EQ(shape.lfWeight, FW_NORMAL);
    }
}

TEST_F(WindowLayoutTest, TheControlsStartEmptyAndTheListHasRowsOfThirteenPixels) {
    EXPECT_EQ(text(ControlId::LblMessage1), L"No device connected.");
    EXPECT_EQ(text(ControlId::LblMessage2), L"");
    EXPECT_TRUE(listRows(control(ControlId::LstBxDFUDevices)).empty());
    EXPECT_EQ(selectedRow(control(ControlId::LstBxDFUDevices)), LB_ERR);
    EXPECT_EQ(SendMessageW(control(ControlId::LstBxDFUDevices), LB_GETITEMHEIGHT, 0, 0),
              form::kListItemHeight);
    for (const ControlId box : {ControlId::ChckBxSector1, ControlId::ChckBxSector2}) {
        EXPECT_FALSE(isTicked(control(box)));
    }
    // An empty bar of no steps.
    EXPECT_EQ(progressOf(control(ControlId::PrgrsBrStatus)), (ProgressState{0, 0, 0}));
}

// The Tab key goes through the controls in their tab order, Write before Read, skipping what is
// disabled, and Shift+Tab goes back.
TEST_F(WindowLayoutTest, TabFollowsTheTabOrder) {
    // A board makes the sector boxes enabled; the window is opened afresh with it.
    window.reset();
    bus.attach();
    openWindow();
    const HWND form = window->window();
    ASSERT_TRUE(waitUntil([&] { return focusOf(form) == control(ControlId::LstBxDFUDevices); }));
    // From the first control that takes the focus round to it again, in the order of the design.
    std::vector<ControlId> order;
    for (const form::ControlDesign& design : form::kControls) {
        if (form::takesFocus(design.kind)) {
            order.push_back(design.id);
        }
    }
    std::rotate(order.begin(), order.begin() + 1, order.end());
    for (const ControlId next : order) {
        pressKey(VK_TAB);
        EXPECT_TRUE(waitUntil([&] { return focusOf(form) == control(next); })) << static_cast<int>(next);
    }
    pressKey(VK_TAB, Shift::Held);
    EXPECT_TRUE(waitUntil([&] { return focusOf(form) == control(ControlId::ChckBxSector2); }));
}

TEST_F(WindowLayoutTest, TabSkipsTheDisabledSectorBoxes) {
    const HWND form = window->window();
    ASSERT_TRUE(waitUntil([&] { return focusOf(form) == control(ControlId::LstBxDFUDevices); }));
    for (const ControlId next : {ControlId::BtnWrite, ControlId::BtnRead, ControlId::LstBxDFUDevices}) {
        pressKey(VK_TAB);
        EXPECT_TRUE(waitUntil([&] { return focusOf(form) == control(next); })) << static_cast<int>(next);
    }
}

}  // namespace
}  // namespace win32test
