// SPDX-License-Identifier: MIT
#include "win32/TFrmMainWin32.h"

#include <exception>
#include <stdexcept>

#include "FileDialog.h"
#include "FormWindow.h"
#include "ListBoxChoice.h"
#include "ProgressBar.h"
#include "WideText.h"
#include "form/FormDesign.h"
#include "logic/MainLogic.h"
#include "uQV8DFU.h"

namespace win32 {
// The window's messages reach the program through the platform's message window, not through the main
// window itself: the device library and the device notifications know only windows registered with the
// platform, and that window already turns the system's device notifications into the platform's. It
// lives on this thread, so every message loop of the thread (the program's, and those of the file
// dialogs and message boxes) handles its messages exactly when it would handle the main window's.
struct TFrmMainWin32::Parts final : FormEvents, platform::MessageSink {
    Parts(TFrmMainWin32& window, platform::Clock& clock)
        : port(window),
          PrgrsBrStatus(form.control(ControlId::PrgrsBrStatus)),
          listChoice(form.control(ControlId::LstBxDFUDevices),
                     [this] { this->port.handleEvent([this] { logic.LstBxDFUDevicesClick(); }); }),
          SvDlgRead(form::kSvDlgRead),
          OpnDlgWrite(form::kOpnDlgWrite),
          registration(*this),
          logic(window, clock) {}

    void buttonClicked(ControlId button) override {
        switch (button) {
            case ControlId::BtnRead:
                port.handleEvent([this] { logic.BtnReadClick(); });
                break;
            case ControlId::BtnWrite:
                port.handleEvent([this] { logic.BtnWriteClick(); });
                break;
            default:
                break;
        }
    }

    void windowMessage(const platform::WindowMessage& message) override {
        switch (message.message) {
            case WM_DEVICECHANGE:
                port.handleEvent([this, &message] { logic.WMDeviceChange(message.wParam, message.lParam); });
                break;
            case WM_DFU_DEVICES_CHANGED:
                port.handleEvent([this] { logic.WMDfuDevicesChanged(); });
                break;
            default:
                break;
        }
    }

    void windowDestroyed() override {
        port.handleEvent([this] { logic.FormDestroy(); });
        // The main window is gone: the program ends.
        PostQuitMessage(0);
    }

    // platform::MessageSink: a posted message waits in the main window's queue; a sent one (on this
    // thread) is handled now.
    void post(const platform::WindowMessage& message) override { form.post(message); }
    void send(const platform::WindowMessage& message) override { windowMessage(message); }

    TFrmMainWin32& port;
    FormWindow form;
    ProgressBar PrgrsBrStatus;
    ListBoxChoice listChoice;
    FileDialog SvDlgRead;
    FileDialog OpnDlgWrite;
    platform::WindowRegistration registration;
    logic::MainLogic logic;
};

TFrmMainWin32::TFrmMainWin32(platform::Clock& clock) : parts_(std::make_unique<Parts>(*this, clock)) {
    parts_->form.attach(*parts_);
    handleEvent([this] { parts_->logic.FormCreate(); });
}

TFrmMainWin32::~TFrmMainWin32() {
    parts_->form.destroy();
}

HWND TFrmMainWin32::handle() const {
    return parts_->form.handle();
}

HWND TFrmMainWin32::control(ControlId id) const {
    return parts_->form.control(id);
}

void TFrmMainWin32::handleEvent(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showError(form::kProgramName, error.what());
    }
}

void TFrmMainWin32::showError(std::string_view caption, const std::string& message) {
    // The message may name a file, whose name is UTF-8.
    MessageBoxW(handle(), wideFromUtf8OrLatin1(message).c_str(), wideFromLatin1(caption).c_str(),
                MB_OK | MB_ICONERROR);
}

platform::WindowHandle TFrmMainWin32::windowHandle() const {
    return parts_->registration.handle();
}

void TFrmMainWin32::showText(ControlId id, const std::string& latin1) {
    HWND shown = control(id);
    const std::wstring text = wideFromLatin1(latin1);
    const int length = GetWindowTextLengthW(shown);
    std::wstring current(static_cast<std::size_t>(length) + 1, L'\0');
    current.resize(static_cast<std::size_t>(GetWindowTextW(shown, current.data(), length + 1)));
    if (current != text) {
        SetWindowTextW(shown, text.c_str());
    }
}

void TFrmMainWin32::setMessage1(const std::string& text) {
    showText(ControlId::LblMessage1, text);
}

void TFrmMainWin32::setMessage2(const std::string& text) {
    showText(ControlId::LblMessage2, text);
}

void TFrmMainWin32::setProgressMax(int maximum) {
    parts_->PrgrsBrStatus.setMaximum(maximum);
}

void TFrmMainWin32::setProgressPosition(int position) {
    parts_->PrgrsBrStatus.setPosition(position);
}

void TFrmMainWin32::clearDeviceRows() {
    SendMessageW(control(ControlId::LstBxDFUDevices), LB_RESETCONTENT, 0, 0);
}

void TFrmMainWin32::addDeviceRow(const std::string& text, std::uint32_t deviceIndex) {
    HWND list = control(ControlId::LstBxDFUDevices);
    const LRESULT row =
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wideFromLatin1(text).c_str()));
    if (row < 0) {
        throw std::runtime_error("The device list cannot take another row: the system is out of memory.");
    }
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(deviceIndex));
}

int TFrmMainWin32::deviceRowCount() const {
    return static_cast<int>(SendMessageW(control(ControlId::LstBxDFUDevices), LB_GETCOUNT, 0, 0));
}

void TFrmMainWin32::selectDeviceRow(int row) {
    SendMessageW(control(ControlId::LstBxDFUDevices), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

int TFrmMainWin32::selectedDeviceRow() const {
    // LB_ERR, -1, when no row is selected.
    return static_cast<int>(SendMessageW(control(ControlId::LstBxDFUDevices), LB_GETCURSEL, 0, 0));
}

std::uint32_t TFrmMainWin32::deviceIndexOfRow(int row) const {
    if (row < 0 || row >= deviceRowCount()) {
        throw std::out_of_range("The device list has no row " + std::to_string(row) + ".");
    }
    return static_cast<std::uint32_t>(
        SendMessageW(control(ControlId::LstBxDFUDevices), LB_GETITEMDATA, static_cast<WPARAM>(row), 0));
}

void TFrmMainWin32::setInfoText(logic::InfoField field, const std::string& text) {
    switch (field) {
        case logic::InfoField::Product:
            showText(ControlId::StcTxtProd, text);
            break;
        case logic::InfoField::Version:
            showText(ControlId::StcTxtVers, text);
            break;
        case logic::InfoField::Size:
            showText(ControlId::StcTxtSize, text);
            break;
    }
}

void TFrmMainWin32::setSectorBox(device::Sector sector, bool enabled, bool ticked) {
    HWND box = control(sector == device::Sector::One ? ControlId::ChckBxSector1 : ControlId::ChckBxSector2);
    EnableWindow(box, enabled ? TRUE : FALSE);
    SendMessageW(box, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TFrmMainWin32::sectorTicked(device::Sector sector) const {
    HWND box = control(sector == device::Sector::One ? ControlId::ChckBxSector1 : ControlId::ChckBxSector2);
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TFrmMainWin32::Update() {
    // Paints now what has changed since the last paint, in the window and every control, and handles
    // no other message: the controls mark what they must repaint themselves, and only when what they
    // show changes.
    RedrawWindow(handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

std::optional<std::string> TFrmMainWin32::runSaveDialog() {
    return parts_->SvDlgRead.run(handle());
}

std::optional<std::string> TFrmMainWin32::runOpenDialog() {
    return parts_->OpnDlgWrite.run(handle());
}

void TFrmMainWin32::showErrorBox(const std::string& message) {
    showError(form::kErrorBoxCaption, message);
}

}  // namespace win32
