// SPDX-License-Identifier: MIT
#include "DisplayCheck.h"

namespace app {
namespace {

bool needsWindowingSystem(std::string_view platform) {
    // A platform name may carry options after a colon ("xcb:nograb").
    platform = platform.substr(0, platform.find(':'));
    return platform == "xcb" || platform.starts_with("wayland");
}

}  // namespace

bool displayAvailable(const DisplayEnvironment& environment) {
    if (!environment.x11Display.empty() || !environment.waylandDisplay.empty()) {
        return true;
    }
    // Without QT_QPA_PLATFORM, Qt on Linux opens an X11 or Wayland connection.
    std::string_view platforms = environment.qtPlatform;
    while (!platforms.empty()) {
        const std::size_t end = platforms.find(';');
        const std::string_view platform = platforms.substr(0, end);
        if (!platform.empty() && !needsWindowingSystem(platform)) {
            return true;
        }
        platforms = end == std::string_view::npos ? std::string_view{} : platforms.substr(end + 1);
    }
    return false;
}

}  // namespace app
