// SPDX-License-Identifier: MIT
// vondrel.exe as a user starts it, on the simulated loader that QV8DFU_SIMULATOR names: the window opens
// at its place with the board listed and read, its controls where they are designed, also scaled on a
// screen of another density, and never maximised; a Read saves what the device file put into the board's
// flash; started in its own folder (as its Start menu entry starts it), its dialogs open in the user's
// Documents folder; closing the window ends the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ControlReading.h"
#include "ExpectedLayout.h"
#include "ProgramProcess.h"
#include "SystemDialogs.h"
#include "UserInput.h"
#include "Waiting.h"
#include "srec/FaultReporter.h"
#include "srec/S19Reader.h"
#include "support/Files.h"

// After the project's headers, which bring windows.h.
#include <knownfolders.h>
#include <shlobj.h>

namespace win32test {
namespace {

using win32::ControlId;

// The board that the device file describes, and what it says of sector 2 (0xD000 to 0xDFFF on 12 KB).
constexpr char kDeviceFile[] =
    "# One board whose sector 2 holds a known pattern.\n"
    "device\n"
    "product File Board\n"
    "version Loader V2.0\n"
    "flash-kb 12\n"
    "fill 0xD000 0xDFFF 0x5A\n"
    "bytes 0xD100 DE AD BE EF\n";

std::vector<std::uint8_t> sector2OfTheDeviceFile() {
    std::vector<std::uint8_t> sector(0x1000, 0x5A);
    const std::vector<std::uint8_t> bytes{0xDE, 0xAD, 0xBE, 0xEF};
    std::copy(bytes.begin(), bytes.end(), sector.begin() + 0x100);
    return sector;
}

struct NoFault final : srec::FaultReporter {
    void showFault(const std::string& message) override {
        ADD_FAILURE() << "The saved file has a fault: " << message;
    }
};

// The density of the program's screen, for one test: the system's setting while the object lives.
class ScreenDensity {
  public:
    explicit ScreenDensity(DWORD dotsPerInch) {
        DWORD size = sizeof previous_;
        had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &previous_, &size) ==
               ERROR_SUCCESS;
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &dotsPerInch, sizeof dotsPerInch);
    }
    ~ScreenDensity() {
        if (had_) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &previous_, sizeof previous_);
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
        }
    }
    ScreenDensity(const ScreenDensity&) = delete;
    ScreenDensity& operator=(const ScreenDensity&) = delete;

  private:
    static constexpr wchar_t kKey[] = L"Control Panel\\Desktop";
    static constexpr wchar_t kValue[] = L"LogPixels";
    DWORD previous_ = 0;
    bool had_ = false;
};

TEST(ProgramTest, OpensWithTheSimulatedBoardListedAndRead) {
    ProgramProcess program(programUnderTest(), {L"QV8DFU_SIMULATOR=default"});
    const HWND window = program.mainWindow();
    EXPECT_EQ(textOf(window), designText(form::kWindow.caption));
    const HWND list = controlOf(window, ControlId::LstBxDFUDevices);
    EXPECT_TRUE(waitUntil([&] { return textOf(controlOf(window, ControlId::LblMessage2)) == L"OK !"; }));
    EXPECT_EQ(listRows(list), std::vector<std::wstring>{L"Vondrel Demo Board (VID=7A0Dh)"});
    EXPECT_EQ(selectedRow(list), 0);
    EXPECT_EQ(textOf(controlOf(window, ControlId::StcTxtProd)), L"Vondrel Demo Board");
    expectDesignedWindow(window, 96);
    EXPECT_EQ(program.close(), std::optional<DWORD>(0));
}

TEST(ProgramTest, ReadsTheBoardThatADeviceFileDescribes) {
    support::TemporaryFolder folder;
    const std::filesystem::path boards = folder.path() / "boards.txt";
    support::writeFile(boards, kDeviceFile);
    ProgramProcess program(programUnderTest(), {L"QV8DFU_SIMULATOR=" + boards.wstring()});
    const HWND window = program.mainWindow();
    const auto text = [&](ControlId id) { return textOf(controlOf(window, id)); };
    ASSERT_TRUE(waitUntil([&] { return text(ControlId::LblMessage2) == L"OK !"; }));
    EXPECT_EQ(listRows(controlOf(window, ControlId::LstBxDFUDevices)),
              std::vector<std::wstring>{L"File Board (VID=7A0Dh)"});
    EXPECT_EQ(text(ControlId::StcTxtVers), L"Loader V2.0");
    EXPECT_EQ(text(ControlId::StcTxtSize), L"12kb");

    // Sector 2 only.
    clickOn(controlOf(window, ControlId::ChckBxSector1));
    ASSERT_TRUE(waitUntil([&] { return !isTicked(controlOf(window, ControlId::ChckBxSector1)); }));
    clickOn(controlOf(window, ControlId::BtnRead));
    const std::filesystem::path saved = folder.path() / "sector2.s19";
    chooseFile(waitForDialog(window, designText(form::kSvDlgRead.title)), saved.wstring());
    ASSERT_TRUE(waitUntil([&] {
        return text(ControlId::LblMessage1) == L"Saving into S19 file..." &&
               text(ControlId::LblMessage2) == L"OK !";
    }));

    srec::FlashImage image{};
    NoFault faults;
    ASSERT_TRUE(srec::ReadS19File(image, saved.string(), faults));
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 0xD000, image.begin() + 0xE000),
              sector2OfTheDeviceFile());
    EXPECT_EQ(program.close(), std::optional<DWORD>(0));
}

// The program handles the screen's density itself: on a screen of 144 dots per inch the window and every
// control are half as large again, in pixels, and the system stretches no picture of them.
TEST(ProgramTest, ScalesToTheScreensDensity) {
    const ScreenDensity density(144);
    ProgramProcess program(programUnderTest(), {L"QV8DFU_SIMULATOR=default"});
    const HWND window = program.mainWindow();
    // Left 537, top 48, a client area of 734 x 378.
    expectDesignedWindow(window, 144);
    EXPECT_EQ(SendMessageW(controlOf(window, ControlId::LstBxDFUDevices), LB_GETITEMHEIGHT, 0, 0), 20);
    EXPECT_EQ(program.close(), std::optional<DWORD>(0));
}

// A shortcut set to "Run: Maximized" (or `start /max`) asks for a maximised window: the window of fixed
// size opens as designed all the same.
TEST(ProgramTest, StartedMaximisedShowsTheWindowAsDesigned) {
    ProgramProcess program(programUnderTest(), {L"QV8DFU_SIMULATOR=default"}, {{}, SW_SHOWMAXIMIZED});
    const HWND window = program.mainWindow();
    EXPECT_FALSE(IsZoomed(window));
    expectDesignedWindow(window, 96);
    EXPECT_EQ(program.close(), std::optional<DWORD>(0));
}

std::filesystem::path documentsFolder() {
    wchar_t* path = nullptr;
    EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path)));
    std::filesystem::path documents = path != nullptr ? path : L"";
    CoTaskMemFree(path);
    return documents;
}

// The Start menu entry starts the program in its installation folder, where a user may not save: the
// Read's dialog opens in the user's Documents folder instead, where a name without a folder is saved.
TEST(ProgramTest, StartedInItsOwnFolderSavesIntoDocuments) {
    const std::filesystem::path programFolder = std::filesystem::path(programUnderTest()).parent_path();
    const std::filesystem::path saved = documentsFolder() / L"vondrel-started-in-its-folder.s19";
    std::filesystem::remove(saved);
    ProgramProcess program(programUnderTest(), {L"QV8DFU_SIMULATOR=default"}, {programFolder, std::nullopt});
    const HWND window = program.mainWindow();
    const auto text = [&](ControlId id) { return textOf(controlOf(window, id)); };
    ASSERT_TRUE(waitUntil([&] { return text(ControlId::LblMessage2) == L"OK !"; }));
    clickOn(controlOf(window, ControlId::BtnRead));
    chooseFile(waitForDialog(window, designText(form::kSvDlgRead.title)), saved.filename().wstring());
    ASSERT_TRUE(waitUntil([&] {
        return text(ControlId::LblMessage1) == L"Saving into S19 file..." &&
               text(ControlId::LblMessage2) == L"OK !";
    }));
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(programFolder / saved.filename()));
    EXPECT_EQ(program.close(), std::optional<DWORD>(0));
    std::filesystem::remove(saved);
    std::filesystem::remove(programFolder / saved.filename());
}

}  // namespace
}  // namespace win32test
