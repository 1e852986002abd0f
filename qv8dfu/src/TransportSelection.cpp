// SPDX-License-Identifier: MIT
// Where the library meets its transports: the only file of the library that knows which ones exist.
#include <cstdlib>

#include "Library.h"
#include "qv8dfu/sim/SimulatedTransport.h"
#if defined(_WIN32)
#include "qv8dfu/winusb/WinUsbTransport.h"
#elif defined(__EMSCRIPTEN__)
#include "qv8dfu/webusb/WebUsbTransport.h"
#else
#include "qv8dfu/usb/UsbTransport.h"
#endif

namespace qv8dfu {
namespace {

// Lets SimulatedBus::activate() put the library on the simulated bus from the moment the library loads.
[[maybe_unused]] const bool simulatorConnected = [] {
    sim::setTransportInstaller(
        [](TransportChoice choice) { Library::instance().install(std::move(choice)); });
    return true;
}();

}  // namespace

TransportChoice chooseTransport() {
    const char* setting = std::getenv("QV8DFU_SIMULATOR");
    if (setting == nullptr || *setting == '\0') {
#if defined(_WIN32)
        return makeWinUsbTransport();
#elif defined(__EMSCRIPTEN__)
        return makeWebUsbTransport();
#else
        return makeUsbTransport();
#endif
    }
    return sim::simulatedTransport(setting);
}

}  // namespace qv8dfu
