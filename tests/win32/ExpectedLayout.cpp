// SPDX-License-Identifier: MIT
#include "ExpectedLayout.h"

#include <gtest/gtest.h>

#include "ControlReading.h"

// After the project's headers, which include windows.h as the platform layer needs.
#include <commctrl.h>

namespace win32test {
namespace {

bool sameClass(const std::wstring& actual, const wchar_t* expected) {
    // The comparison ignores case and both strings run to their null, so "ListBox" matches a class
    // reported as "LISTBOX".
    return CompareStringOrdinal(actual.c_str(), -1, expected, -1, TRUE) == CSTR_EQUAL;
}

// How the system shows a kind of control as it opens with no board: its window class, tab stop and
// state, and the bits of the style that give its kind, with their value.
struct SystemControl {
    const wchar_t* className;
    bool tabStop;
    bool enabled;
    LONG typeMask;
    LONG type;
};

// A type of 0 under a mask demands that none of those bits be set: a list box must be neither
// sorted nor multi-select. A mask of 0, as for the message line, checks no style bits at all.
SystemControl systemControlOf(form::Kind kind) {
    switch (kind) {
        case form::Kind::GroupBox:
            return {L"Button", false, true, BS_TYPEMASK, BS_GROUPBOX};
        case form::Kind::ListBox:
            return {L"ListBox", true, true, LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL, 0};
        case form::Kind::Label:
            return {L"Static", false, true, SS_TYPEMASK, SS_LEFT};
        case form::Kind::StaticText:
            return {L"Static", false, true, SS_SUNKEN, SS_SUNKEN};
        case form::Kind::Button:
            return {L"Button", true, true, BS_TYPEMASK, BS_PUSHBUTTON};
        case form::Kind::CheckBox:
            return {L"Button", true, false, BS_TYPEMASK, BS_AUTOCHECKBOX};
        case form::Kind::ProgressBar:
            return {PROGRESS_CLASSW, false, true, PBS_SMOOTH | PBS_VERTICAL | PBS_MARQUEE, PBS_SMOOTH};
        case form::Kind::MessageLine:
            // Drawn by the window itself.
            return {L"Static", false, true, 0, 0};
    }
    return {};
}

}  // namespace

std::wstring designText(std::string_view text) {
    return {text.begin(), text.end()};
}

const std::vector<DesignedControl>& designedControls() {
    // Built once, on the first call, in the order of form::kControls; later calls return the same
    // vector.
    static const std::vector<DesignedControl> controls = [] {
        std::vector<DesignedControl> designed;
        for (const form::ControlDesign& design : form::kControls) {
            const SystemControl shown = systemControlOf(design.kind);
            designed.push_back({std::string(design.name), design.id, shown.className, design.parent,
                                designText(design.caption), design.rect.left, design.rect.top,
                                design.rect.width, design.rect.height, shown.tabStop, shown.enabled,
                                shown.typeMask, shown.type});
        }
        return designed;
    }();
    return controls;
}

void expectDesignedWindow(HWND window, int dotsPerInch) {
    const auto scaled = [dotsPerInch](int pixels) {
        // MulDiv rounds to the nearest: with a design at 96 dots per inch, 10 pixels on a 120-dot
        // screen come to 12.5 and are taken as 13.
        return MulDiv(pixels, dotsPerInch, form::kDesignDotsPerInch);
    };
    RECT frame{};
    // The outer frame, on the screen, gives the place; the size is checked on the client area,
    // which excludes borders and caption.
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, scaled(form::kWindow.rect.left));
    EXPECT_EQ(frame.top, scaled(form::kWindow.rect.top));
    const RECT client = clientRectOnScreen(window);
    EXPECT_EQ(client.right - client.left, scaled(form::kWindow.rect.width));
    EXPECT_EQ(client.bottom - client.top, scaled(form::kWindow.rect.height));
    for (const DesignedControl& c : designedControls()) {
        SCOPED_TRACE(c.name);
        const HWND shown = findControl(window, c.id);
        // ASSERT_NE leaves the function, so a missing control ends the check of all later
        // controls.
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(sameClass(classOf(shown), c.className));
        // A designed parent is looked up by identifier anywhere under the window; without one, the
        // window itself must be the parent.
        EXPECT_EQ(GetParent(shown), c.parent ? findControl(window, *c.parent) : window);
        const RECT rect = rectInParent(shown);
        EXPECT_EQ(rect.left, scaled(c.left));
        EXPECT_EQ(rect.top, scaled(c.top));
        EXPECT_EQ(rect.right - rect.left, scaled(c.width));
        EXPECT_EQ(rect.bottom - rect.top, scaled(c.height));
        EXPECT_EQ((styleOf(shown) & WS_TABSTOP) != 0, c.tabStop);
        // Only the masked bits are compared; the caption and enabled fields of the design are not
        // checked here.
        EXPECT_EQ(styleOf(shown) & c.typeMask, c.type);
        // True only if the control and all its ancestors carry the visible style.
        EXPECT_TRUE(IsWindowVisible(shown));
    }
}

}  // namespace win32test
