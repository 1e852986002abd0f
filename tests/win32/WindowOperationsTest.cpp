// SPDX-License-Identifier: MIT
// The window's operations as a user runs them: the board listed and read at the start, a Read and a
// Write through the file dialogs, a faulty file, a failing library call, boards plugged in and out (also
// while a file dialog is open), a file that cannot be opened, and closing the window. What the window
// shows is read through the system; what the board holds, from the simulated loader.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ExpectedLayout.h"
#include "SystemDialogs.h"
#include "UserInput.h"
#include "Waiting.h"
#include "WindowFixture.h"
#include "srec/FaultReporter.h"
#include "srec/S19Reader.h"
#include "uQV8DFU.h"

namespace win32test {
namespace {

using qv8dfu::sim::ApiFunction;
using win32::ControlId;

const std::wstring kSaveTitle = designText(form::kSvDlgRead.title);
const std::wstring kOpenTitle = designText(form::kOpnDlgWrite.title);

struct NoFault final : srec::FaultReporter {
    void showFault(const std::string& message) override {
        ADD_FAILURE() << "The saved file has a fault: " << message;
    }
};

// The image that a saved S-record file holds (0xFF where it gives nothing).
srec::FlashImage savedImage(const std::filesystem::path& path) {
    srec::FlashImage image{};
    NoFault faults;
    const std::u8string name = path.u8string();
    srec::ReadS19File(image, std::string(name.begin(), name.end()), faults);
    return image;
}

std::vector<std::uint8_t> pattern(std::size_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return bytes;
}

class WindowOperationsTest : public WindowTest {
  protected:
    // Waits until both message lines show these texts.
    bool linesSoon(const std::wstring& line1, const std::wstring& line2) const {
        return waitUntil(
            [&] { return text(ControlId::LblMessage1) == line1 && text(ControlId::LblMessage2) == line2; });
    }

    void click(ControlId id) const { clickOn(control(id)); }

    // The bar's range and position.
    ProgressState progress() const { return progressOf(control(ControlId::PrgrsBrStatus)); }

    // Both file dialogs propose their default name and S-record files, without a read-only box, resizable.
    static void expectDialogAsDesigned(HWND dialog, const std::wstring& defaultName) {
        const FileDialogView shown = readFileDialog(dialog);
        EXPECT_EQ(shown.fileName, defaultName);
        EXPECT_EQ(shown.firstFilter, designText(form::kFileFilterDescription));
        EXPECT_FALSE(shown.readOnlyBoxShown);
        EXPECT_TRUE(shown.resizable);
    }
};

TEST_F(WindowOperationsTest, StartsWithTheBoardListedSelectedAndRead) {
    bus.attach();
    openWindow();
    EXPECT_EQ(listRows(control(ControlId::LstBxDFUDevices)),
              std::vector<std::wstring>{L"Vondrel Demo Board (VID=7A0Dh)"});
    EXPECT_EQ(selectedRow(control(ControlId::LstBxDFUDevices)), 0);
    EXPECT_EQ(text(ControlId::LblMessage2), L"OK !");
    EXPECT_EQ(text(ControlId::StcTxtProd), L"Vondrel Demo Board");
    EXPECT_EQ(text(ControlId::StcTxtVers), L"Loader V1.0");
    EXPECT_EQ(text(ControlId::StcTxtSize), L"16kb");
    for (const ControlId box : {ControlId::ChckBxSector1, ControlId::ChckBxSector2}) {
        EXPECT_TRUE(IsWindowEnabled(control(box)));
        EXPECT_TRUE(isTicked(control(box)));
    }
    EXPECT_EQ(openedIndexes(), std::vector<std::uint32_t>{0});
}

// The device's strings are Latin-1: one character per byte.
TEST_F(WindowOperationsTest, ShowsTheBoardsStringsAsLatin1) {
    qv8dfu::sim::DeviceSpec board;
    board.product =
        "Caf\xE9 \xB5"
        "C";
    board.version = "V\xFF";
    bus.attach(board);
    openWindow();
    EXPECT_EQ(listRows(control(ControlId::LstBxDFUDevices)),
              std::vector<std::wstring>{L"Caf\u00E9 \u00B5C (VID=7A0Dh)"});
    EXPECT_EQ(text(ControlId::StcTxtProd), L"Caf\u00E9 \u00B5C");
    EXPECT_EQ(text(ControlId::StcTxtVers), L"V\u00FF");
}

TEST_F(WindowOperationsTest, ReadSavesTheTickedSectorsThroughTheSaveDialog) {
    const qv8dfu::sim::DeviceId board = bus.attach();
    bus.poke(board, 0xC000, pattern(0x2000, 3));
    openWindow();
    bus.clearLog();
    click(ControlId::BtnRead);

    const HWND dialog = waitForDialog(window->window(), kSaveTitle);
    expectDialogAsDesigned(dialog, designText(form::kSvDlgRead.fileName));
    const std::filesystem::path saved = file("backup.s19");
    chooseFile(dialog, saved.wstring());

    ASSERT_TRUE(linesSoon(L"Saving into S19 file...", L"OK !")) << text(ControlId::LblMessage1).size();
    EXPECT_EQ(progress().position, 0);
    const srec::FlashImage image = savedImage(saved);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 0xC000, image.begin() + 0xF000),
              bus.memory(board, 0xC000, 0x3000));
    EXPECT_EQ(openedIndexes(), std::vector<std::uint32_t>{0});
}

// The dialog starts in the current folder, adds the default extension to a name typed without one, and
// proposes the chosen file the next time; cancelling it ends the Read.
TEST_F(WindowOperationsTest, TheSaveDialogStartsHereAndProposesTheLastFile) {
    bus.attach();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    openWindow();
    click(ControlId::BtnRead);
    chooseFile(waitForDialog(window->window(), kSaveTitle), L"first");
    EXPECT_TRUE(linesSoon(L"Saving into S19 file...", L"OK !"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "first.s19"));

    click(ControlId::BtnRead);
    const HWND again = waitForDialog(window->window(), kSaveTitle);
    EXPECT_TRUE(readFileDialog(again).fileName.ends_with(L"first.s19"))
        << readFileDialog(again).fileName.size();
    cancelDialog(again);
    EXPECT_TRUE(linesSoon(L"Please select a file first.", L""));
    std::filesystem::current_path(before);
}

TEST_F(WindowOperationsTest, WriteProgramsTheFileThroughTheOpenDialog) {
    const qv8dfu::sim::DeviceId board = bus.attach();
    const std::filesystem::path firmware = file("firmware.s19");
    support::writeFile(firmware, support::s1Record(0xE000, {1, 2, 3, 4, 5, 6, 7, 8}) + "S9030000FC\r\n");
    openWindow();
    // Sector 2 is left alone: its box is cleared with a click.
    click(ControlId::ChckBxSector2);
    ASSERT_TRUE(waitUntil([&] { return !isTicked(control(ControlId::ChckBxSector2)); }));
    bus.clearLog();
    click(ControlId::BtnWrite);

    const HWND dialog = waitForDialog(window->window(), kOpenTitle);
    expectDialogAsDesigned(dialog, designText(form::kOpnDlgWrite.fileName));
    chooseFile(dialog, firmware.wstring());

    ASSERT_TRUE(linesSoon(L"Writing Sector 1...", L"OK !"));
    EXPECT_EQ(progress(), (ProgressState{0, 512, 0}));
    EXPECT_EQ(bus.memory(board, 0xE000, 9), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0xFF}));
    EXPECT_EQ(bus.eraseCount(board), 1u);
}

TEST_F(WindowOperationsTest, AFaultyFileIsShownInAnErrorBoxAndNothingIsErased) {
    const qv8dfu::sim::DeviceId board = bus.attach();
    const std::vector<std::uint8_t> flash = bus.memory(board, 0xC000, 0x3000);
    const std::filesystem::path faulty = file("faulty.s19");
    support::writeFile(faulty, support::s1Record(0xE000, {1, 2}) + "S1XX\r\n");
    openWindow();
    click(ControlId::BtnWrite);
    chooseFile(waitForDialog(window->window(), kOpenTitle), faulty.wstring());

    const HWND box = waitForDialog(window->window(), designText(form::kErrorBoxCaption));
    const MessageBoxView shown = readMessageBox(box);
    EXPECT_NE(shown.text.find(L"line 2"), std::wstring::npos) << shown.text.size();
    EXPECT_TRUE(shown.errorIcon);
    EXPECT_EQ(shown.buttons, std::vector<std::wstring>{L"OK"});
    pressButton(box, L"OK");

    EXPECT_TRUE(linesSoon(L"Error: Cannot read the S19 file.", L""));
    EXPECT_EQ(bus.eraseCount(board), 0u);
    EXPECT_EQ(bus.memory(board, 0xC000, 0x3000), flash);
}

struct FailureCase {
    const char* name;
    ApiFunction function;
    unsigned nth;  // which call of the function fails, counted from the click
    std::uint32_t code;
    const wchar_t* line1;
    const wchar_t* line2;
};

TEST_F(WindowOperationsTest, AFailedLibraryCallIsShownWithItsCode) {
    const std::vector<FailureCase> cases{
        {"open", ApiFunction::Open, 1, QVDFU_ERROR_BUSY, L"QVDFU_Open command failed.", L"Error #12340009h"},
        {"upload", ApiFunction::Upload, 20, QVDFU_ERROR_DEVICE_GONE, L"QVDFU_Upload command failed.",
         L"Error #12340004h"},
    };
    bus.attach();
    openWindow();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        bus.failCall(c.function, c.nth, c.code);
        click(ControlId::BtnRead);
        if (c.function != ApiFunction::Open) {
            chooseFile(waitForDialog(window->window(), kSaveTitle),
                       file(std::string(c.name) + ".s19").wstring());
        }
        EXPECT_TRUE(linesSoon(c.line1, c.line2)) << text(ControlId::LblMessage1).size();
        EXPECT_TRUE(dialogsOf(window->window()).empty());
    }
}

TEST_F(WindowOperationsTest, BoardsPluggedInAndOutRebuildTheList) {
    bus.attach();
    openWindow();
    qv8dfu::sim::DeviceSpec second;
    second.product = "Second Board";
    const qv8dfu::sim::DeviceId added = bus.attach(second);
    const HWND list = control(ControlId::LstBxDFUDevices);
    EXPECT_TRUE(waitUntil([&] { return listRows(list).size() == 2; }));
    EXPECT_EQ(listRows(list).back(), L"Second Board (VID=7A0Dh)");
    EXPECT_TRUE(waitUntil([&] { return selectedRow(list) == 0 && text(ControlId::LblMessage2) == L"OK !"; }));
    bus.detach(added);
    EXPECT_TRUE(waitUntil([&] { return listRows(list).size() == 1; }));
    EXPECT_TRUE(showsSoon(ControlId::LblMessage1, L"Reading device 0 informations..."));
}

// A board plugged in while the Read's save dialog is open reaches the window inside the dialog's message
// loop; the list is rebuilt only once the Read, on the board that it opened, has ended.
TEST_F(WindowOperationsTest, ABoardPluggedInDuringTheSaveDialogWaitsForTheRead) {
    const qv8dfu::sim::DeviceId board = bus.attach();
    bus.poke(board, 0xC000, pattern(0x2000, 11));
    openWindow();
    click(ControlId::BtnRead);
    const HWND dialog = waitForDialog(window->window(), kSaveTitle);
    bus.clearLog();
    qv8dfu::sim::DeviceSpec second;
    second.product = "Second Board";
    bus.attach(second);
    // The library has heard of the change and told the window, which keeps its list for now.
    ASSERT_TRUE(waitUntil([&] { return callCount(ApiFunction::HandleDeviceChange) > 0; }));
    EXPECT_EQ(callCount(ApiFunction::EnumGetNbDevices), 0u);
    EXPECT_EQ(listRows(control(ControlId::LstBxDFUDevices)).size(), 1u);

    const std::filesystem::path saved = file("during.s19");
    chooseFile(dialog, saved.wstring());
    EXPECT_TRUE(waitUntil([&] { return listRows(control(ControlId::LstBxDFUDevices)).size() == 2; }));
    EXPECT_TRUE(linesSoon(L"Reading device 0 informations...", L"OK !"));
    const srec::FlashImage image = savedImage(saved);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 0xC000, image.begin() + 0xE000),
              bus.memory(board, 0xC000, 0x2000));
    // The refresh came after the Read had closed its board.
    const auto log = bus.callLog();
    const auto enumeration = std::find_if(log.begin(), log.end(), [](const qv8dfu::sim::CallRecord& call) {
        return call.function == ApiFunction::EnumGetNbDevices;
    });
    ASSERT_NE(enumeration, log.end());
    EXPECT_TRUE(std::any_of(log.begin(), enumeration, [](const qv8dfu::sim::CallRecord& call) {
        return call.function == ApiFunction::Close;
    }));
}

// A file that cannot be opened ends the Write with the system's error box, named with the file's name
// beyond ASCII; the board is closed again and the window goes on.
TEST_F(WindowOperationsTest, AFileThatCannotBeOpenedIsShownAndTheWindowGoesOn) {
    bus.attach();
    openWindow();
    const std::filesystem::path missing = file("Schreib-\xC3\xBC\xC3\x9F.s19");
    click(ControlId::BtnWrite);
    chooseFile(waitForDialog(window->window(), kOpenTitle), missing.wstring());

    const HWND box = waitForDialog(window->window(), designText(form::kProgramName));
    const MessageBoxView shown = readMessageBox(box);
    EXPECT_EQ(shown.text, L"Cannot open file " + missing.wstring());
    EXPECT_TRUE(shown.errorIcon);
    EXPECT_EQ(shown.buttons, std::vector<std::wstring>{L"OK"});
    pressButton(box, L"OK");
    ASSERT_TRUE(waitForNoDialog(window->window()));
    window->settle();
    EXPECT_EQ(callCount(ApiFunction::Open), callCount(ApiFunction::Close));

    click(ControlId::BtnWrite);
    cancelDialog(waitForDialog(window->window(), kOpenTitle));
    EXPECT_TRUE(linesSoon(L"Error: Cannot open the S19 file.", L""));
}

TEST_F(WindowOperationsTest, ReadSavesUnderANameBeyondAscii) {
    bus.attach();
    openWindow();
    const std::filesystem::path saved = file("Lesung-\xC3\xBC\xC3\x9F.s19");
    click(ControlId::BtnRead);
    chooseFile(waitForDialog(window->window(), kSaveTitle), saved.wstring());
    EXPECT_TRUE(linesSoon(L"Saving into S19 file...", L"OK !"));
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(folder.entries().size(), 1u);
}

// Closing the window closes a board that a failed close left open, once, and shows nothing.
TEST_F(WindowOperationsTest, ClosingTheWindowClosesABoardStillOpen) {
    bus.attach();
    bus.failCall(ApiFunction::Close, 1, QVDFU_ERROR_IO);
    openWindow();
    EXPECT_EQ(text(ControlId::LblMessage1), L"QVDFU_Close command failed.");
    bus.clearLog();
    PostMessageW(window->window(), WM_CLOSE, 0, 0);
    window.reset();
    const auto log = bus.callLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().function, ApiFunction::Close);
}

}  // namespace
}  // namespace win32test
