// SPDX-License-Identifier: MIT
// The device list as the user works it: every change of the selection by the user (a click, a drag, a
// key) reads the board of the new row once; a click on the row already selected reads it again; the
// focus alone, a click beside the rows, and a selection that the program makes read nothing. The
// selected row is always the row whose board was read last.
#include <cstdint>
#include <vector>

#include "UserInput.h"
#include "Waiting.h"
#include "WindowFixture.h"
#include "uQV8DFU.h"

namespace win32test {
namespace {

using qv8dfu::sim::ApiFunction;
using win32::ControlId;
using Indexes = std::vector<std::uint32_t>;

class ListSelectionTest : public WindowTest {
  protected:
    HWND list() const { return control(ControlId::LstBxDFUDevices); }

    POINT rowCentre(int row) const {
        const RECT rect = rowOnScreen(list(), row);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }

    // Waits until the boards of exactly these device indexes have been opened since the log was cleared,
    // and the window's thread has handled everything that came before: no further read is under way.
    bool opensSoon(const Indexes& expected) const {
        const bool reached = waitUntil([&] { return openedIndexes() == expected; });
        window->settle();
        return reached && openedIndexes() == expected;
    }

    // Boards named by their device index; `loaders` says which of them are DFU loaders.
    void attachBoards(const std::vector<bool>& loaders) {
        for (std::size_t index = 0; index < loaders.size(); ++index) {
            qv8dfu::sim::DeviceSpec board;
            board.product = "Board " + std::to_string(index);
            board.productId = loaders[index] ? 0xDF11 : 0x1234;
            bus.attach(board);
        }
    }
};

TEST_F(ListSelectionTest, AClickOnARowReadsTheBoardOfThatRow) {
    // The second board is no loader: the rows show device indexes 0 and 2.
    attachBoards({true, false, true});
    openWindow();
    ASSERT_EQ(listRows(list()), (std::vector<std::wstring>{L"Board 0 (VID=7A0Dh)", L"Board 2 (VID=7A0Dh)"}));
    bus.clearLog();
    clickAt(rowCentre(1));
    EXPECT_TRUE(opensSoon({2}));
    EXPECT_EQ(selectedRow(list()), 1);
    EXPECT_EQ(text(ControlId::StcTxtProd), L"Board 2");
}

TEST_F(ListSelectionTest, AClickOnTheSelectedRowReadsItAgainEachTime) {
    attachBoards({true});
    openWindow();
    bus.clearLog();
    clickAt(rowCentre(0));
    EXPECT_TRUE(opensSoon({0}));
    clickAt(rowCentre(0));
    EXPECT_TRUE(opensSoon({0, 0}));
    EXPECT_EQ(selectedRow(list()), 0);
    EXPECT_EQ(text(ControlId::LblMessage2), L"OK !");
}

TEST_F(ListSelectionTest, ADragOntoAnotherRowReadsThatRowOnce) {
    attachBoards({true, true, true});
    openWindow();
    bus.clearLog();
    drag(rowCentre(0), rowCentre(2));
    EXPECT_TRUE(opensSoon({2}));
    EXPECT_EQ(selectedRow(list()), 2);
}

TEST_F(ListSelectionTest, KeysReadEveryRowTheyMoveToAndNothingAtTheEnd) {
    attachBoards({true, true, true});
    openWindow();
    bus.clearLog();
    clickAt(rowCentre(0));
    ASSERT_TRUE(opensSoon({0}));
    pressKey(VK_DOWN);
    EXPECT_TRUE(opensSoon({0, 1}));
    pressKey(VK_END);
    EXPECT_TRUE(opensSoon({0, 1, 2}));
    // Down on the last row moves nothing and reads nothing; Home then reads the first row.
    pressKey(VK_DOWN);
    pressKey(VK_HOME);
    EXPECT_TRUE(opensSoon({0, 1, 2, 0}));
    EXPECT_EQ(selectedRow(list()), 0);
}

TEST_F(ListSelectionTest, AClickBesideTheRowsReadsNothing) {
    attachBoards({true, true});
    openWindow();
    bus.clearLog();
    // Below the last row, inside the list.
    const RECT last = rowOnScreen(list(), 1);
    clickAt({(last.left + last.right) / 2, last.bottom + 20});
    // A click on a row after it: its read is the only one.
    clickAt(rowCentre(1));
    EXPECT_TRUE(opensSoon({1}));
}

// After a refresh whose descriptor read failed, the list keeps its rows and selects none. The list taking
// the focus, at the start or by the Tab key, is no choice of the user's; a key that selects a row is.
TEST_F(ListSelectionTest, TheFocusAloneReadsNothing) {
    attachBoards({true, true});
    bus.failCall(ApiFunction::GetDeviceDescriptor, 2, QVDFU_ERROR_IO);
    openWindow();
    ASSERT_EQ(listRows(list()).size(), 1u);
    ASSERT_EQ(selectedRow(list()), LB_ERR);
    EXPECT_TRUE(waitUntil([&] { return focusOf(window->window()) == list(); }));
    for (const ControlId next : {ControlId::BtnWrite, ControlId::BtnRead, ControlId::LstBxDFUDevices}) {
        pressKey(VK_TAB);
        ASSERT_TRUE(waitUntil([&] { return focusOf(window->window()) == control(next); }));
    }
    window->settle();
    EXPECT_EQ(openedIndexes(), Indexes{});
    EXPECT_EQ(selectedRow(list()), LB_ERR);
    EXPECT_EQ(text(ControlId::LblMessage1), L"QVDFU_GetDeviceDescriptor command failed.");

    pressKey(VK_DOWN);
    EXPECT_TRUE(opensSoon({0}));
    EXPECT_EQ(selectedRow(list()), 0);
}

TEST_F(ListSelectionTest, TheProgramsOwnSelectionReadsNothing) {
    attachBoards({true, true});
    openWindow();
    bus.clearLog();
    window->onWindowThread([](win32::TFrmMainWin32& form) {
        form.selectDeviceRow(1);
        form.selectDeviceRow(0);
    });
    EXPECT_EQ(openedIndexes(), Indexes{});
    EXPECT_EQ(selectedRow(list()), 0);
}

}  // namespace
}  // namespace win32test
