// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace app {

// The parts of the environment that decide whether the window can open.
struct DisplayEnvironment {
    std::string_view qtPlatform;      // QT_QPA_PLATFORM: empty, or platform names separated by ';'
    std::string_view x11Display;      // DISPLAY
    std::string_view waylandDisplay;  // WAYLAND_DISPLAY
};

// False when every platform Qt would try is a windowing system (X11 or Wayland) and neither display is
// named: Qt would then abort. Platforms that draw elsewhere (offscreen, framebuffers, VNC) need none.
bool displayAvailable(const DisplayEnvironment& environment);

}  // namespace app
