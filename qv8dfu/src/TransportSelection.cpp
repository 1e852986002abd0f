#include <cstdlib>

#include "Library.h"
#include "SimulatedTransport.h"

namespace qv8dfu {

TransportChoice chooseTransport() {
    const char* setting = std::getenv("QV8DFU_SIMULATOR");
    if (setting == nullptr || *setting == '\0') {
        TransportStart usb = makeUsbTransport();
        return {std::move(usb.transport), nullptr, std::move(usb.failure)};
    }
    return sim::simulatedTransport(setting);
}

}  // namespace qv8dfu
