// SPDX-License-Identifier: MIT
// The window port as the system shows it: Latin-1 texts, device rows with their device indexes, the
// sector boxes, the progress bar, what Update paints (and that it handles no other message), the message
// lines as one centred line, and the window messages that reach the logic: posted from another thread,
// and the system's own device notifications.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "UserInput.h"
#include "Waiting.h"
#include "WindowFixture.h"
#include "uQV8DFU.h"

// After the project's headers, which include windows.h as the platform layer needs.
#include <dbt.h>

namespace win32test {
namespace {

using device::Sector;
using logic::InfoField;
using qv8dfu::sim::ApiFunction;
using win32::ControlId;
using PortCall = std::function<void(win32::TFrmMainWin32&)>;

// Which columns of a control hold anything but the form's background, as painted last.
std::vector<bool> inkColumns(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    HDC painted = GetDC(control);
    const COLORREF background = GetSysColor(COLOR_BTNFACE);
    std::vector<bool> ink(static_cast<std::size_t>(client.right), false);
    for (int x = 0; x < client.right; ++x) {
        for (int y = 0; y < client.bottom && !ink[static_cast<std::size_t>(x)]; ++y) {
            ink[static_cast<std::size_t>(x)] = GetPixel(painted, x, y) != background;
        }
    }
    ReleaseDC(control, painted);
    return ink;
}

COLORREF pixelOf(HWND control, int x, int y) {
    HDC painted = GetDC(control);
    const COLORREF colour = GetPixel(painted, x, y);
    ReleaseDC(control, painted);
    return colour;
}

class WindowPortTest : public WindowTest {
  protected:
    // No board: the logic leaves the controls alone once the window is open.
    void SetUp() override { openWindow(); }
};

TEST_F(WindowPortTest, TextsAreLatin1AndShownAsTheyAre) {
    const std::string latin1 =
        "Caf\xE9 \xB5"
        "C \xFF\x80 <b>x</b> &y";
    const std::wstring shown = L"Caf\u00E9 \u00B5C \u00FF\u0080 <b>x</b> &y";
    const std::vector<std::pair<PortCall, ControlId>> cases{
        {[&](win32::TFrmMainWin32& w) { w.setMessage1(latin1); }, ControlId::LblMessage1},
        {[&](win32::TFrmMainWin32& w) { w.setMessage2(latin1); }, ControlId::LblMessage2},
        {[&](win32::TFrmMainWin32& w) { w.setInfoText(InfoField::Product, latin1); }, ControlId::StcTxtProd},
        {[&](win32::TFrmMainWin32& w) { w.setInfoText(InfoField::Version, latin1); }, ControlId::StcTxtVers},
        {[&](win32::TFrmMainWin32& w) { w.setInfoText(InfoField::Size, latin1); }, ControlId::StcTxtSize},
    };
    for (const auto& [call, id] : cases) {
        SCOPED_TRACE(static_cast<int>(id));
        window->onWindowThread(call);
        EXPECT_EQ(text(id), shown);
        // An ampersand is a character, not the mark of an access key.
        EXPECT_NE(styleOf(control(id)) & SS_NOPREFIX, 0);
    }
}

TEST_F(WindowPortTest, DeviceRowsKeepTheirDeviceIndex) {
    window->onWindowThread([](win32::TFrmMainWin32& w) {
        w.addDeviceRow("Board \xC4", 0);
        w.addDeviceRow("Second", 2);
        w.addDeviceRow("Third", 3);
        EXPECT_EQ(w.deviceRowCount(), 3);
        EXPECT_EQ(w.deviceIndexOfRow(0), 0u);
        EXPECT_EQ(w.deviceIndexOfRow(1), 2u);
        EXPECT_EQ(w.deviceIndexOfRow(2), 3u);
        EXPECT_THROW(w.deviceIndexOfRow(3), std::out_of_range);
        EXPECT_EQ(w.selectedDeviceRow(), -1);
        w.selectDeviceRow(1);
        EXPECT_EQ(w.selectedDeviceRow(), 1);
    });
    const HWND list = control(ControlId::LstBxDFUDevices);
    EXPECT_EQ(listRows(list), (std::vector<std::wstring>{L"Board \u00C4", L"Second", L"Third"}));
    EXPECT_EQ(selectedRow(list), 1);
    window->onWindowThread([](win32::TFrmMainWin32& w) {
        w.clearDeviceRows();
        EXPECT_EQ(w.deviceRowCount(), 0);
        EXPECT_EQ(w.selectedDeviceRow(), -1);
    });
    EXPECT_TRUE(listRows(list).empty());
}

TEST_F(WindowPortTest, SectorBoxesFollowThePortAndTheUsersTick) {
    window->onWindowThread([](win32::TFrmMainWin32& w) {
        w.setSectorBox(Sector::One, true, true);
        w.setSectorBox(Sector::Two, true, false);
    });
    EXPECT_TRUE(IsWindowEnabled(control(ControlId::ChckBxSector1)) &&
                isTicked(control(ControlId::ChckBxSector1)));
    EXPECT_TRUE(IsWindowEnabled(control(ControlId::ChckBxSector2)) &&
                !isTicked(control(ControlId::ChckBxSector2)));
    clickOn(control(ControlId::ChckBxSector2));
    EXPECT_TRUE(waitUntil([&] { return isTicked(control(ControlId::ChckBxSector2)); }));
    window->onWindowThread([](win32::TFrmMainWin32& w) {
        EXPECT_TRUE(w.sectorTicked(Sector::Two));
        w.setSectorBox(Sector::One, false, false);
        EXPECT_FALSE(w.sectorTicked(Sector::One));
    });
    EXPECT_FALSE(IsWindowEnabled(control(ControlId::ChckBxSector1)));
    EXPECT_FALSE(isTicked(control(ControlId::ChckBxSector1)));
}

TEST_F(WindowPortTest, TheProgressBarFollowsThePort) {
    struct Case {
        const char* name;
        PortCall calls;
        ProgressState shown;
    };
    const std::vector<Case> cases{
        {"block loop",
         [](win32::TFrmMainWin32& w) {
             w.setProgressMax(512);
             w.setProgressPosition(1);
             w.setProgressPosition(300);
         },
         {0, 512, 300}},
        {"phase end",
         [](win32::TFrmMainWin32& w) {
             w.setProgressMax(512);
             w.setProgressPosition(512);
             w.setProgressPosition(0);
         },
         {0, 512, 0}},
        {"position beyond the maximum",
         [](win32::TFrmMainWin32& w) {
             w.setProgressMax(10);
             w.setProgressPosition(11);
         },
         {0, 10, 10}},
        {"maximum below the position",
         [](win32::TFrmMainWin32& w) {
             w.setProgressMax(700);
             w.setProgressPosition(650);
             w.setProgressMax(40);
         },
         {0, 40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->onWindowThread(c.calls);
        EXPECT_EQ(progressOf(control(ControlId::PrgrsBrStatus)), c.shown);
    }
}

// Update paints what has changed at once, without the message loop, and handles no message meanwhile:
// a device change posted before it is handled only when the loop next runs.
TEST_F(WindowPortTest, UpdatePaintsTheChangesAndHandlesNoOtherMessage) {
    const HWND bar = control(ControlId::PrgrsBrStatus);
    RECT client{};
    GetClientRect(bar, &client);
    const int filled = client.right / 4;
    const int empty = client.right * 3 / 4;
    bus.clearLog();
    window->onWindowThread([&](win32::TFrmMainWin32& w) {
        w.setProgressMax(10);
        w.setProgressPosition(5);
        const COLORREF before = pixelOf(bar, filled, client.bottom / 2);
        platform::PostMessage(w.windowHandle(), {WM_DFU_DEVICES_CHANGED, 0, 0});
        w.Update();
        EXPECT_NE(before, GetSysColor(COLOR_HIGHLIGHT));
        EXPECT_EQ(pixelOf(bar, filled, client.bottom / 2), GetSysColor(COLOR_HIGHLIGHT));
        EXPECT_NE(pixelOf(bar, empty, client.bottom / 2), GetSysColor(COLOR_HIGHLIGHT));
        EXPECT_EQ(callCount(ApiFunction::EnumGetNbDevices), 0u);
    });
    EXPECT_TRUE(waitUntil([&] { return callCount(ApiFunction::EnumGetNbDevices) == 1; }));
}

TEST_F(WindowPortTest, AMessageLineIsOneCentredLineCutAtBothEdges) {
    const HWND line = control(ControlId::LblMessage1);
    std::vector<bool> shortText;
    std::vector<bool> longText;
    window->onWindowThread([&](win32::TFrmMainWin32& w) {
        w.setMessage1("OK !");
        w.Update();
        shortText = inkColumns(line);
        w.setMessage1(std::string(20, 'W') + " " + std::string(20, 'W') + " " + std::string(20, 'W'));
        w.Update();
        longText = inkColumns(line);
    });
    const auto first =
        static_cast<int>(std::find(shortText.begin(), shortText.end(), true) - shortText.begin());
    const auto last =
        static_cast<int>(shortText.rend() - std::find(shortText.rbegin(), shortText.rend(), true)) - 1;
    ASSERT_LT(first, last);
    const int width = static_cast<int>(shortText.size());
    EXPECT_LE(std::abs(first - (width - 1 - last)), 2) << first << " " << last << " of " << width;
    // Wider than the line: it reaches both edges, on one line.
    EXPECT_TRUE(longText.front() || longText[1]);
    EXPECT_TRUE(longText.back() || longText[longText.size() - 2]);
}

// Posted from another thread, as the device watchers post: handled on the window's thread by the logic.
TEST_F(WindowPortTest, PostedMessagesReachTheLogic) {
    struct Case {
        const char* name;
        std::uint32_t message;
        std::uint32_t wParam;
        std::size_t handleDeviceChangeCalls;
        std::size_t enumerations;
    };
    const std::vector<Case> cases{
        {"device arrival", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 1, 0},
        {"devices changed", WM_DFU_DEVICES_CHANGED, 0, 0, 1},
    };
    platform::WindowHandle handle = 0;
    window->onWindowThread([&](win32::TFrmMainWin32& w) { handle = w.windowHandle(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.clearLog();
        ASSERT_TRUE(platform::PostMessage(handle, {c.message, c.wParam, 0}));
        EXPECT_TRUE(waitUntil([&] {
            return callCount(ApiFunction::HandleDeviceChange) == c.handleDeviceChangeCalls &&
                   callCount(ApiFunction::EnumGetNbDevices) == c.enumerations;
        }));
    }
}

// The system's own device notification, as Windows sends it to the registered window: an interface of
// the loaders' class that arrives or leaves reaches QVDFU_HandleDeviceChange; other changes do not.
TEST_F(WindowPortTest, TheSystemsDeviceNotificationsReachTheLibrary) {
    struct Case {
        const char* name;
        WPARAM event;
        DWORD deviceType;
        std::size_t handleDeviceChangeCalls;
    };
    const std::vector<Case> cases{
        {"interface removed", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, 1},
        {"volume arrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 0},
        {"interface arrived", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, 1},
    };
    platform::WindowHandle handle = 0;
    window->onWindowThread([&](win32::TFrmMainWin32& w) { handle = w.windowHandle(); });
    std::size_t expected = 0;
    bus.clearLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DEV_BROADCAST_DEVICEINTERFACE_W broadcast{};
        broadcast.dbcc_size = sizeof broadcast;
        broadcast.dbcc_devicetype = c.deviceType;
        SendMessageW(reinterpret_cast<HWND>(handle), WM_DEVICECHANGE, c.event,
                     reinterpret_cast<LPARAM>(&broadcast));
        expected += c.handleDeviceChangeCalls;
        // The notification is handled once the window's thread has taken the message it posted.
        window->settle();
        EXPECT_TRUE(waitUntil([&] { return callCount(ApiFunction::HandleDeviceChange) == expected; }));
    }
}

}  // namespace
}  // namespace win32test
