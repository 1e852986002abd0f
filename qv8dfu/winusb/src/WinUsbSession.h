// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "qv8dfu/Transport.h"
#include "qv8dfu/winusb/WinUsbSystem.h"

namespace qv8dfu::winusb {

// A device opened for WinUSB: its file and the WinUSB handle on it, released together, once, by close()
// or by the destructor. WinUSB lets one handle at a time open a device, so the transport reads the
// descriptors of a device that its connection holds through the connection's session; the session
// lets one call at a time use the handle.
class WinUsbSession {
  public:
    // Opens the device interface at path and starts WinUSB on it.
    static TransportError open(std::shared_ptr<WinUsbSystem> system, const std::wstring& path,
                               std::shared_ptr<WinUsbSession>& session);

    WinUsbSession(std::shared_ptr<WinUsbSystem> system, HANDLE file, WINUSB_INTERFACE_HANDLE usb);
    WinUsbSession(const WinUsbSession&) = delete;
    WinUsbSession& operator=(const WinUsbSession&) = delete;
    ~WinUsbSession();

    // Frees the WinUSB handle, then closes the file. The first error of the two; ERROR_SUCCESS when the
    // session was closed already.
    DWORD close();

    // The Win32 error of use(system, usb), run while no other call uses the session;
    // ERROR_INVALID_HANDLE once the session is closed.
    template <typename Use>
    DWORD whileOpen(Use use) {
        std::lock_guard lock(mutex_);
        return open_ ? use(*system_, usb_) : static_cast<DWORD>(ERROR_INVALID_HANDLE);
    }

  private:
    std::mutex mutex_;
    std::shared_ptr<WinUsbSystem> system_;
    HANDLE file_;
    WINUSB_INTERFACE_HANDLE usb_;
    bool open_ = true;
};

}  // namespace qv8dfu::winusb
