// SPDX-License-Identifier: MIT
#include "FormWindow.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "Resources.h"
#include "WideText.h"
#include "form/FormDesign.h"

namespace win32 {
namespace {

// The window's own message: a platform::WindowMessage, its number in wParam, its wParam and lParam in
// the high and low halves of lParam.
constexpr UINT kWindowMessage = WM_APP + 1;

// A single border with the system menu and the minimise button: not resizable, no maximise button. No
// WS_CLIPCHILDREN: a group box paints only its frame and caption, and the form paints what lies inside.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

struct ControlStyle {
    const wchar_t* className;
    DWORD style;
    DWORD extendedStyle;
};

// Every control that takes the focus starts a group of its own, so that the arrow keys move no focus
// between controls, as the Tab key does.
ControlStyle styleOf(form::Kind kind) {
    switch (kind) {
        case form::Kind::GroupBox:
            // The dialog manager's Tab key looks for controls inside it.
            return {L"BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT};
        case form::Kind::ListBox:
            return {L"LISTBOX", WS_TABSTOP | WS_GROUP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE};
        case form::Kind::Label:
            return {L"STATIC", SS_LEFT | SS_NOPREFIX, 0};
        case form::Kind::StaticText:
            // Device strings are shown as they are, on one line, cut at the field's edge.
            return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_SUNKEN, 0};
        case form::Kind::Button:
            return {L"BUTTON", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0};
        case form::Kind::CheckBox:
            return {L"BUTTON", WS_TABSTOP | WS_GROUP | WS_DISABLED | BS_AUTOCHECKBOX, 0};
        case form::Kind::ProgressBar:
            return {PROGRESS_CLASSW, PBS_SMOOTH, 0};
        case form::Kind::MessageLine:
            // Drawn by the form: one line, centred, a longer text cut at both edges (the system's
            // centred static text would wrap it).
            return {L"STATIC", SS_OWNERDRAW | SS_NOPREFIX, 0};
    }
    return {};
}

[[noreturn]] void throwSystemError(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

HINSTANCE programInstance() {
    return GetModuleHandleW(nullptr);
}

// A group box hands what its controls tell their parent on to the form, as a container of the form
// would: button clicks and the drawing of the message lines.
LRESULT CALLBACK forwardToForm(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
        case WM_COMMAND:
        case WM_DRAWITEM:
            return SendMessageW(GetAncestor(box, GA_ROOT), message, wParam, lParam);
        case WM_NCDESTROY:
            RemoveWindowSubclass(box, forwardToForm, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

platform::WindowMessage unpack(WPARAM wParam, LPARAM lParam) {
    const auto parameters = static_cast<std::uint64_t>(lParam);
    return {static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(parameters >> 32),
            static_cast<std::uint32_t>(parameters & 0xFFFFFFFFu)};
}

std::size_t indexOf(ControlId id) {
    return static_cast<std::size_t>(id);
}

int scaledFor(UINT dotsPerInch, int designPixels) {
    return MulDiv(designPixels, static_cast<int>(dotsPerInch), form::kDesignDotsPerInch);
}

}  // namespace

FormWindow::FormWindow() {
    // The progress bar's window class comes from the common controls.
    const INITCOMMONCONTROLSEX commonControls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&commonControls);
    static const ATOM registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = programInstance();
        windowClass.hIcon = LoadIconW(programInstance(), MAKEINTRESOURCEW(VONDREL_ICON_RESOURCE));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The form's colour is the system's button face.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kFormClassName;
        return RegisterClassExW(&windowClass);
    }();
    if (registered == 0) {
        throwSystemError("Cannot register the main window's class");
    }
    // Opened at its designed place on the screen, scaled to the primary screen's density.
    const UINT systemDotsPerInch = GetDpiForSystem();
    window_ = CreateWindowExW(0, kFormClassName, wideFromLatin1(form::kWindow.caption).c_str(), kFormStyle,
                              scaledFor(systemDotsPerInch, form::kWindow.rect.left),
                              scaledFor(systemDotsPerInch, form::kWindow.rect.top), 0, 0, nullptr, nullptr,
                              programInstance(), this);
    if (window_ == nullptr) {
        throwSystemError("Cannot create the main window");
    }
    try {
        createControls();
        place(GetDpiForWindow(window_));
    } catch (...) {
        DestroyWindow(window_);
        throw;
    }
}

FormWindow::~FormWindow() {
    destroy();
}

void FormWindow::attach(FormEvents& events) {
    events_ = &events;
}

void FormWindow::destroy() {
    if (!destroyed_) {
        DestroyWindow(window_);
    }
}

HWND FormWindow::control(ControlId id) const {
    return controls_.at(indexOf(id));
}

void FormWindow::post(const platform::WindowMessage& message) const {
    const std::uint64_t parameters = (static_cast<std::uint64_t>(message.wParam) << 32) | message.lParam;
    PostMessageW(window_, kWindowMessage, message.message, static_cast<LPARAM>(parameters));
}

void FormWindow::createControls() {
    controls_.resize(form::kControls.size());
    for (const form::ControlDesign& design : form::kControls) {
        const ControlStyle style = styleOf(design.kind);
        HWND parent = design.parent ? control(*design.parent) : window_;
        HWND created =
            CreateWindowExW(style.extendedStyle, style.className, wideFromLatin1(design.caption).c_str(),
                            WS_CHILD | WS_VISIBLE | style.style, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlIdentifier(design.id))),
                            programInstance(), nullptr);
        if (created == nullptr) {
            throwSystemError("Cannot create the main window's controls");
        }
        controls_.at(indexOf(design.id)) = created;
        if (design.kind == form::Kind::GroupBox) {
            SetWindowSubclass(created, forwardToForm, 0, 0);
        }
    }
    // An empty bar of no steps, which moves one step at a time. Drawn without the visual styles: a themed
    // bar ignores the smooth style and glides toward each new position on a timer of its own, which does
    // not run while an operation holds the thread, so its fill would lag or stand still. The names match no
    // section of any visual style (Wine takes empty ones for "the class's own").
    HWND progress = control(ControlId::PrgrsBrStatus);
    SetWindowTheme(progress, L" ", L" ");
    SendMessageW(progress, PBM_SETRANGE32, 0, 0);
    SendMessageW(progress, PBM_SETSTEP, 1, 0);
}

int FormWindow::scaled(int designPixels) const {
    return scaledFor(dotsPerInch_, designPixels);
}

void FormWindow::place(UINT dotsPerInch) {
    dotsPerInch_ = dotsPerInch;
    RECT frame{0, 0, scaled(form::kWindow.rect.width), scaled(form::kWindow.rect.height)};
    AdjustWindowRectExForDpi(&frame, kFormStyle, FALSE, 0, dotsPerInch_);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    Font font(CreateFontW(-MulDiv(form::kFont.points, static_cast<int>(dotsPerInch_), 72), 0, 0, 0, FW_NORMAL,
                          FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                          wideFromLatin1(form::kFont.family).c_str()));
    for (const form::ControlDesign& design : form::kControls) {
        HWND placed = control(design.id);
        SetWindowPos(placed, nullptr, scaled(design.rect.left), scaled(design.rect.top),
                     scaled(design.rect.width), scaled(design.rect.height), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(placed, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    SendMessageW(control(ControlId::LstBxDFUDevices), LB_SETITEMHEIGHT, 0,
                 MAKELPARAM(scaled(form::kListItemHeight), 0));
    // The font of the previous density goes only now that no control uses it.
    font_ = std::move(font);
}

LRESULT CALLBACK FormWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* form = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->destroyed_ = true;
    }
    return form->handleMessage(window, message, wParam, lParam);
}

LRESULT FormWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && events_ != nullptr) {
                events_->buttonClicked(controlOfIdentifier(LOWORD(wParam)));
            }
            return 0;
        case WM_DRAWITEM:
            drawMessageLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case kWindowMessage:
            if (events_ != nullptr) {
                events_->windowMessage(unpack(wParam, lParam));
            }
            return 0;
        case WM_ACTIVATE:
            noteActivation(wParam);
            return 0;
        case WM_DPICHANGED: {
            // Moved to a screen of another density: placed afresh for it, where the system suggests.
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            place(HIWORD(wParam));
            return 0;
        }
        case WM_DESTROY:
            if (events_ != nullptr) {
                events_->windowDestroyed();
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void FormWindow::drawMessageLine(const DRAWITEMSTRUCT& item) const {
    if (item.CtlType != ODT_STATIC) {
        return;
    }
    const int length = GetWindowTextLengthW(item.hwndItem);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(item.hwndItem, text.data(), length + 1);
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
    const HGDIOBJ previousFont = SelectObject(item.hDC, font_.get());
    RECT line = item.rcItem;
    // Centred on one line: a text wider than the line overflows both edges, where the control cuts it.
    DrawTextW(item.hDC, text.c_str(), length, &line, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(item.hDC, previousFont);
}

void FormWindow::noteActivation(WPARAM state) {
    if (LOWORD(state) == WA_INACTIVE) {
        HWND focus = GetFocus();
        focusedControl_ = focus != nullptr && IsChild(window_, focus) ? focus : nullptr;
        return;
    }
    // Back to the control that had the focus, or at first to the first control in the tab order.
    HWND target = focusedControl_;
    if (target == nullptr || !IsWindowEnabled(target)) {
        target = GetNextDlgTabItem(window_, nullptr, FALSE);
    }
    if (target != nullptr && HIWORD(state) == 0) {
        SetFocus(target);
    }
}

}  // namespace win32
