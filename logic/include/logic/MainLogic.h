// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "logic/WindowPort.h"
#include "platform/Clock.h"

namespace logic {

// The program's logic behind the main window: device discovery, device information, and the Read and
// Write operations on the flash engine. The window owns one and forwards its events to it; everything
// runs on the window's thread. The Read and Write handlers let a file error (srec::FileError) pass to
// the caller, whose top-level error handling shows it.
class MainLogic {
  public:
    MainLogic(WindowPort& window, platform::Clock& clock);
    ~MainLogic();
    MainLogic(const MainLogic&) = delete;
    MainLogic& operator=(const MainLogic&) = delete;

    void FormCreate();
    void FormDestroy();
    void WMDeviceChange(std::uint32_t wParam, std::uint32_t lParam);
    void WMDfuDevicesChanged();
    void LstBxDFUDevicesClick();
    void BtnReadClick();
    void BtnWriteClick();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace logic
