// SPDX-License-Identifier: MIT
// Windows: every registered window is a real message-only window, so that posting goes through the
// thread's message queue and sending through the window procedure, as for any window, and the system's
// device notifications reach it.
#include "SystemNotifications.h"
#include "ThreadMessages.h"
#include "platform/DeviceNotifications.h"
#include "platform/WindowMessages.h"

// After the project's headers: the Windows headers define PostMessage, SendMessage and the device
// change constants as macros.
#include <windows.h>

// Uses the types that windows.h declares.
#include <dbt.h>

#undef PostMessage
#undef SendMessage

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

// The window class's own messages (WM_APP and above are free for a private class): a message that was
// posted or sent through this layer. Its 32-bit number and wParam travel in the 64-bit wParam, its
// lParam in lParam.
constexpr UINT kPostedMessage = WM_APP + 1;
constexpr UINT kSentMessage = WM_APP + 2;

constexpr wchar_t kWindowClassName[] = L"VondrelMessageWindow";

WPARAM packWParam(const WindowMessage& message) {
    return (static_cast<WPARAM>(message.wParam) << 32) | message.message;
}

WindowMessage unpack(WPARAM wParam, LPARAM lParam) {
    return {static_cast<std::uint32_t>(wParam & 0xFFFFFFFFu), static_cast<std::uint32_t>(wParam >> 32),
            static_cast<std::uint32_t>(static_cast<ULONG_PTR>(lParam) & 0xFFFFFFFFu)};
}

// A device notification as the layer passes it on: the event code, and no pointer, which would not
// outlive the call.
bool isDeviceInterfaceChange(WPARAM event, LPARAM lParam) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    return (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) && header != nullptr &&
           header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT number, WPARAM wParam, LPARAM lParam) {
    auto* sink = reinterpret_cast<MessageSink*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (sink == nullptr) {
        return DefWindowProcW(window, number, wParam, lParam);
    }
    switch (number) {
        case kPostedMessage:
            sink->post(unpack(wParam, lParam));
            return 0;
        case kSentMessage:
            sink->send(unpack(wParam, lParam));
            return 0;
        case WM_DEVICECHANGE:
            if (isDeviceInterfaceChange(wParam, lParam)) {
                sink->post({WM_DEVICECHANGE, static_cast<std::uint32_t>(wParam), 0});
            }
            return TRUE;
        default:
            return DefWindowProcW(window, number, wParam, lParam);
    }
}

HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&windowProcedure), &module);
    return module;
}

// Registered once per process, on first use.
void registerWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = thisModule();
        windowClass.lpszClassName = kWindowClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

HWND windowOf(WindowHandle handle) {
    return reinterpret_cast<HWND>(handle);
}

// A window of this layer: the class tells it apart from any other window a number might name.
bool isRegisteredWindow(WindowHandle handle) {
    if (handle == 0 || !IsWindow(windowOf(handle))) {
        return false;
    }
    wchar_t className[std::size(kWindowClassName) + 1] = {};
    return GetClassNameW(windowOf(handle), className, static_cast<int>(std::size(className))) > 0 &&
           std::wstring_view(className) == kWindowClassName;
}

[[noreturn]] void throwCannotCreateWindow() {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "Cannot create the message window");
}

}  // namespace

WindowRegistration::WindowRegistration(MessageSink& sink) : handle_(0) {
    registerWindowClass();
    HWND window = CreateWindowExW(0, kWindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  thisModule(), nullptr);
    if (window == nullptr) {
        throwCannotCreateWindow();
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&sink));
    handle_ = reinterpret_cast<WindowHandle>(window);
}

WindowRegistration::~WindowRegistration() {
    // The sink goes with this object: nothing may reach it from here on, even a message the system
    // still delivers while it destroys the window. Messages still queued are discarded with it.
    SetWindowLongPtrW(windowOf(handle_), GWLP_USERDATA, 0);
    DestroyWindow(windowOf(handle_));
}

bool PostMessage(WindowHandle window, const WindowMessage& message) {
    return isRegisteredWindow(window) && PostMessageW(windowOf(window), kPostedMessage, packWParam(message),
                                                      static_cast<LPARAM>(message.lParam)) != 0;
}

bool SendMessage(WindowHandle window, const WindowMessage& message) {
    if (!isRegisteredWindow(window)) {
        return false;
    }
    // The system's SendMessage from another thread would block until the window's thread handles the
    // message; the layer's promise is that only the window's own thread waits.
    if (GetWindowThreadProcessId(windowOf(window), nullptr) != GetCurrentThreadId()) {
        return PostMessage(window, message);
    }
    SendMessageW(windowOf(window), kSentMessage, packWParam(message), static_cast<LPARAM>(message.lParam));
    return true;
}

namespace detail {

void deliverThreadMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool registerWithSystem(WindowHandle recipient, const Guid& interfaceClass) {
    if (!isRegisteredWindow(recipient)) {
        return false;
    }
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid.Data1 = interfaceClass.data1;
    filter.dbcc_classguid.Data2 = interfaceClass.data2;
    filter.dbcc_classguid.Data3 = interfaceClass.data3;
    std::copy(interfaceClass.data4.begin(), interfaceClass.data4.end(), filter.dbcc_classguid.Data4);
    // Kept until the process ends, as the layer's registrations are; the system ends it with the window.
    return RegisterDeviceNotificationW(windowOf(recipient), &filter, DEVICE_NOTIFY_WINDOW_HANDLE) != nullptr;
}

}  // namespace detail
}  // namespace platform
