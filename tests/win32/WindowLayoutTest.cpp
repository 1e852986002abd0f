// SPDX-License-Identifier: MIT
// The main window as it opens with no board attached, read through the system: the window's frame,
// caption, place and size; every control's class, parent, caption, place, size, settings and state; the
// font; the tab order as the Tab key follows it.
#include <vector>

#include "UserInput.h"
#include "Waiting.h"
#include "WindowFixture.h"

// After the project's headers, which include windows.h as the platform layer needs.
#include <commctrl.h>

namespace win32test {
namespace {

using win32::ControlId;

struct ControlCase {
    const char* name;
    ControlId id;
    const wchar_t* className;
    std::optional<ControlId> parent;  // nothing: the window itself
    const wchar_t* caption;
    RECT rect;  // left, top, right, bottom within the parent, at 96 dots per inch
    bool tabStop;
    bool enabled;
    LONG typeMask;  // the bits of the style that give the control's kind, and their value
    LONG type;
};

RECT at(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

const std::vector<ControlCase> kControls{
    {"GrpBxDFUDevices", ControlId::GrpBxDFUDevices, L"Button", std::nullopt, L"DFU Devices (PID=DF11h)",
     at(8, 8, 209, 113), false, true, BS_TYPEMASK, BS_GROUPBOX},
    {"LstBxDFUDevices", ControlId::LstBxDFUDevices, L"ListBox", ControlId::GrpBxDFUDevices, L"",
     at(16, 24, 177, 73), true, true, LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL, 0},
    {"GrpBxDeviceInfos", ControlId::GrpBxDeviceInfos, L"Button", std::nullopt, L"Device Informations",
     at(224, 8, 257, 113), false, true, BS_TYPEMASK, BS_GROUPBOX},
    {"LblProduct", ControlId::LblProduct, L"Static", ControlId::GrpBxDeviceInfos, L"Product :",
     at(16, 32, 43, 13), false, true, SS_TYPEMASK, SS_LEFT},
    {"LblVersion", ControlId::LblVersion, L"Static", ControlId::GrpBxDeviceInfos, L"Version :",
     at(17, 56, 41, 13), false, true, SS_TYPEMASK, SS_LEFT},
    {"LblFlash", ControlId::LblFlash, L"Static", ControlId::GrpBxDeviceInfos, L"Flash :", at(25, 80, 31, 13),
     false, true, SS_TYPEMASK, SS_LEFT},
    {"StcTxtProd", ControlId::StcTxtProd, L"Static", ControlId::GrpBxDeviceInfos, L"", at(64, 32, 177, 17),
     false, true, SS_SUNKEN, SS_SUNKEN},
    {"StcTxtVers", ControlId::StcTxtVers, L"Static", ControlId::GrpBxDeviceInfos, L"", at(64, 56, 105, 17),
     false, true, SS_SUNKEN, SS_SUNKEN},
    {"StcTxtSize", ControlId::StcTxtSize, L"Static", ControlId::GrpBxDeviceInfos, L"", at(64, 80, 41, 17),
     false, true, SS_SUNKEN, SS_SUNKEN},
    {"GrpBxFlashMemory", ControlId::GrpBxFlashMemory, L"Button", std::nullopt, L"Flash Memory",
     at(8, 128, 209, 97), false, true, BS_TYPEMASK, BS_GROUPBOX},
    {"BtnRead", ControlId::BtnRead, L"Button", ControlId::GrpBxFlashMemory, L"Read", at(24, 24, 75, 25), true,
     true, BS_TYPEMASK, BS_PUSHBUTTON},
    {"BtnWrite", ControlId::BtnWrite, L"Button", ControlId::GrpBxFlashMemory, L"Write", at(24, 56, 75, 25),
     true, true, BS_TYPEMASK, BS_PUSHBUTTON},
    {"ChckBxSector1", ControlId::ChckBxSector1, L"Button", ControlId::GrpBxFlashMemory, L"Sector 1",
     at(128, 32, 73, 17), true, false, BS_TYPEMASK, BS_AUTOCHECKBOX},
    {"ChckBxSector2", ControlId::ChckBxSector2, L"Button", ControlId::GrpBxFlashMemory, L"Sector 2",
     at(128, 56, 73, 17), true, false, BS_TYPEMASK, BS_AUTOCHECKBOX},
    {"PrgrsBrStatus", ControlId::PrgrsBrStatus, PROGRESS_CLASSW, std::nullopt, L"", at(8, 232, 473, 17),
     false, true, PBS_SMOOTH | PBS_VERTICAL | PBS_MARQUEE, PBS_SMOOTH},
    {"GrpBxMessages", ControlId::GrpBxMessages, L"Button", std::nullopt, L"Messages", at(224, 128, 257, 97),
     false, true, BS_TYPEMASK, BS_GROUPBOX},
    {"LblMessage1", ControlId::LblMessage1, L"Static", ControlId::GrpBxMessages, L"No device connected.",
     at(10, 37, 239, 13), false, true, 0, 0},
    {"LblMessage2", ControlId::LblMessage2, L"Static", ControlId::GrpBxMessages, L"", at(10, 53, 239, 13),
     false, true, 0, 0},
};

bool sameClass(const std::wstring& actual, const wchar_t* expected) {
    return CompareStringOrdinal(actual.c_str(), -1, expected, -1, TRUE) == CSTR_EQUAL;
}

class WindowLayoutTest : public WindowTest {
  protected:
    void SetUp() override { openWindow(); }
};

TEST_F(WindowLayoutTest, TheWindowHasItsCaptionSizeAndPlaceAndASingleBorder) {
    const HWND form = window->window();
    EXPECT_EQ(classOf(form), win32::kFormClassName);
    EXPECT_EQ(textOf(form), L"Vondrel V0.0");
    const RECT client = clientRectOnScreen(form);
    EXPECT_EQ(client.right - client.left, 489);
    EXPECT_EQ(client.bottom - client.top, 252);
    RECT frame{};
    GetWindowRect(form, &frame);
    EXPECT_EQ(frame.left, 358);
    EXPECT_EQ(frame.top, 32);
    const LONG style = styleOf(form);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_TRUE(IsWindowVisible(form));
}

TEST_F(WindowLayoutTest, EveryControlStandsWhereItIsDesigned) {
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        const HWND shown = findControl(window->window(), c.id);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(sameClass(classOf(shown), c.className)) << "class " << classOf(shown).size();
        const HWND expectedParent = c.parent ? control(*c.parent) : window->window();
        EXPECT_EQ(GetParent(shown), expectedParent);
        EXPECT_EQ(textOf(shown), c.caption);
        const RECT rect = rectInParent(shown);
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
        EXPECT_EQ((styleOf(shown) & WS_TABSTOP) != 0, c.tabStop);
        EXPECT_EQ(IsWindowEnabled(shown) != FALSE, c.enabled);
        EXPECT_EQ(styleOf(shown) & c.typeMask, c.type);
        EXPECT_TRUE(IsWindowVisible(shown));
    }
}

TEST_F(WindowLayoutTest, EveryControlShowsTheClassicEightPointFont) {
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        const auto font = reinterpret_cast<HFONT>(SendMessageW(control(c.id), WM_GETFONT, 0, 0));
        LOGFONTW shape{};
        ASSERT_EQ(GetObjectW(font, sizeof shape, &shape), static_cast<int>(sizeof shape));
        EXPECT_STREQ(shape.lfFaceName, L"MS Sans Serif");
        // 8 points at 96 dots per inch: a character height of 11 pixels.
        EXPECT_EQ(shape.lfHeight, -11);
        EXPECT_EQ(shape.lfWeight, FW_NORMAL);
    }
}

TEST_F(WindowLayoutTest, TheControlsStartEmptyAndTheListHasRowsOfThirteenPixels) {
    EXPECT_EQ(text(ControlId::LblMessage1), L"No device connected.");
    EXPECT_EQ(text(ControlId::LblMessage2), L"");
    EXPECT_TRUE(listRows(control(ControlId::LstBxDFUDevices)).empty());
    EXPECT_EQ(selectedRow(control(ControlId::LstBxDFUDevices)), LB_ERR);
    EXPECT_EQ(SendMessageW(control(ControlId::LstBxDFUDevices), LB_GETITEMHEIGHT, 0, 0), 13);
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
    const std::vector<ControlId> order{ControlId::BtnWrite, ControlId::BtnRead, ControlId::ChckBxSector1,
                                       ControlId::ChckBxSector2, ControlId::LstBxDFUDevices};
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
