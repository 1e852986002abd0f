// SPDX-License-Identifier: MIT
#include "WinUsbSession.h"

#include "qv8dfu/winusb/WinUsbErrors.h"

namespace qv8dfu::winusb {

TransportError WinUsbSession::open(std::shared_ptr<WinUsbSystem> system, const std::wstring& path,
                                   std::shared_ptr<WinUsbSession>& session) {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Nothing has been opened yet, so a failed createFile needs no cleanup.
    if (const DWORD error = system->createFile(path, file); error != ERROR_SUCCESS) {
        return toTransportError(error);
    }
    WINUSB_INTERFACE_HANDLE usb = nullptr;
    // Until the session exists, this function owns the file and must close it itself when WinUSB
    // does not start.
    if (const DWORD error = system->winUsbInitialize(file, usb); error != ERROR_SUCCESS) {
        system->closeHandle(file);
        return toTransportError(error);
    }
    // session is assigned only on success and is left as it was on any failure.
    session = std::make_shared<WinUsbSession>(std::move(system), file, usb);
    return TransportError::None;
}

WinUsbSession::WinUsbSession(std::shared_ptr<WinUsbSystem> system, HANDLE file, WINUSB_INTERFACE_HANDLE usb)
    : system_(std::move(system)), file_(file), usb_(usb) {}

WinUsbSession::~WinUsbSession() {
    close();
}

DWORD WinUsbSession::close() {
    std::lock_guard lock(mutex_);
    // Checked under the mutex, so the destructor's close after an explicit one frees nothing
    // twice. Later whileOpen calls get ERROR_INVALID_HANDLE.
    if (!open_) {
        return ERROR_SUCCESS;
    }
    open_ = false;
    // Both handles go, whatever the first answers.
    const DWORD freed = system_->winUsbFree(usb_);
    const DWORD closed = system_->closeHandle(file_);
    // The free's error takes precedence over the close's.
    return freed != ERROR_SUCCESS ? freed : closed;
}

}  // namespace qv8dfu::winusb
