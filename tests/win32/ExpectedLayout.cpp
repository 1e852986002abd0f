// SPDX-License-Identifier: MIT
#include "ExpectedLayout.h"

#include <gtest/gtest.h>

#include "ControlReading.h"

// After the project's headers, which include windows.h as the platform layer needs.
#include <commctrl.h>

namespace win32test {
namespace {

using win32::ControlId;

bool sameClass(const std::wstring& actual, const wchar_t* expected) {
    return CompareStringOrdinal(actual.c_str(), -1, expected, -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

const std::vector<DesignedControl>& designedControls() {
    static const std::vector<DesignedControl> controls{
        {"GrpBxDFUDevices", ControlId::GrpBxDFUDevices, L"Button", std::nullopt, L"DFU Devices (PID=DF11h)",
         8, 8, 209, 113, false, true, BS_TYPEMASK, BS_GROUPBOX},
        {"LstBxDFUDevices", ControlId::LstBxDFUDevices, L"ListBox", ControlId::GrpBxDFUDevices, L"", 16, 24,
         177, 73, true, true, LBS_SORT | LBS_MULTIPLESEL | LBS_EXTENDEDSEL, 0},
        {"GrpBxDeviceInfos", ControlId::GrpBxDeviceInfos, L"Button", std::nullopt, L"Device Informations",
         224, 8, 257, 113, false, true, BS_TYPEMASK, BS_GROUPBOX},
        {"LblProduct", ControlId::LblProduct, L"Static", ControlId::GrpBxDeviceInfos, L"Product :", 16, 32,
         43, 13, false, true, SS_TYPEMASK, SS_LEFT},
        {"LblVersion", ControlId::LblVersion, L"Static", ControlId::GrpBxDeviceInfos, L"Version :", 17, 56,
         41, 13, false, true, SS_TYPEMASK, SS_LEFT},
        {"LblFlash", ControlId::LblFlash, L"Static", ControlId::GrpBxDeviceInfos, L"Flash :", 25, 80, 31, 13,
         false, true, SS_TYPEMASK, SS_LEFT},
        {"StcTxtProd", ControlId::StcTxtProd, L"Static", ControlId::GrpBxDeviceInfos, L"", 64, 32, 177, 17,
         false, true, SS_SUNKEN, SS_SUNKEN},
        {"StcTxtVers", ControlId::StcTxtVers, L"Static", ControlId::GrpBxDeviceInfos, L"", 64, 56, 105, 17,
         false, true, SS_SUNKEN, SS_SUNKEN},
        {"StcTxtSize", ControlId::StcTxtSize, L"Static", ControlId::GrpBxDeviceInfos, L"", 64, 80, 41, 17,
         false, true, SS_SUNKEN, SS_SUNKEN},
        {"GrpBxFlashMemory", ControlId::GrpBxFlashMemory, L"Button", std::nullopt, L"Flash Memory", 8, 128,
         209, 97, false, true, BS_TYPEMASK, BS_GROUPBOX},
        {"BtnRead", ControlId::BtnRead, L"Button", ControlId::GrpBxFlashMemory, L"Read", 24, 24, 75, 25, true,
         true, BS_TYPEMASK, BS_PUSHBUTTON},
        {"BtnWrite", ControlId::BtnWrite, L"Button", ControlId::GrpBxFlashMemory, L"Write", 24, 56, 75, 25,
         true, true, BS_TYPEMASK, BS_PUSHBUTTON},
        {"ChckBxSector1", ControlId::ChckBxSector1, L"Button", ControlId::GrpBxFlashMemory, L"Sector 1", 128,
         32, 73, 17, true, false, BS_TYPEMASK, BS_AUTOCHECKBOX},
        {"ChckBxSector2", ControlId::ChckBxSector2, L"Button", ControlId::GrpBxFlashMemory, L"Sector 2", 128,
         56, 73, 17, true, false, BS_TYPEMASK, BS_AUTOCHECKBOX},
        {"PrgrsBrStatus", ControlId::PrgrsBrStatus, PROGRESS_CLASSW, std::nullopt, L"", 8, 232, 473, 17,
         false, true, PBS_SMOOTH | PBS_VERTICAL | PBS_MARQUEE, PBS_SMOOTH},
        {"GrpBxMessages", ControlId::GrpBxMessages, L"Button", std::nullopt, L"Messages", 224, 128, 257, 97,
         false, true, BS_TYPEMASK, BS_GROUPBOX},
        {"LblMessage1", ControlId::LblMessage1, L"Static", ControlId::GrpBxMessages, L"No device connected.",
         10, 37, 239, 13, false, true, 0, 0},
        {"LblMessage2", ControlId::LblMessage2, L"Static", ControlId::GrpBxMessages, L"", 10, 53, 239, 13,
         false, true, 0, 0},
    };
    return controls;
}

void expectDesignedWindow(HWND window, int dotsPerInch) {
    const auto scaled = [dotsPerInch](int pixels) { return MulDiv(pixels, dotsPerInch, 96); };
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, scaled(358));
    EXPECT_EQ(frame.top, scaled(32));
    const RECT client = clientRectOnScreen(window);
    EXPECT_EQ(client.right - client.left, scaled(489));
    EXPECT_EQ(client.bottom - client.top, scaled(252));
    for (const DesignedControl& c : designedControls()) {
        SCOPED_TRACE(c.name);
        const HWND shown = findControl(window, c.id);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(sameClass(classOf(shown), c.className));
        EXPECT_EQ(GetParent(shown), c.parent ? findControl(window, *c.parent) : window);
        const RECT rect = rectInParent(shown);
        EXPECT_EQ(rect.left, scaled(c.left));
        EXPECT_EQ(rect.top, scaled(c.top));
        EXPECT_EQ(rect.right - rect.left, scaled(c.width));
        EXPECT_EQ(rect.bottom - rect.top, scaled(c.height));
        EXPECT_EQ((styleOf(shown) & WS_TABSTOP) != 0, c.tabStop);
        EXPECT_EQ(styleOf(shown) & c.typeMask, c.type);
        EXPECT_TRUE(IsWindowVisible(shown));
    }
}

}  // namespace win32test
