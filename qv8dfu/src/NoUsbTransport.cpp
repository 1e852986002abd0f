#include "Transport.h"

namespace qv8dfu {

// A build without the libusb transport: real devices cannot be reached, only the simulated loader.
TransportStart makeUsbTransport() {
    return {
        nullptr,
        "this build has no USB support; set QV8DFU_SIMULATOR to \"default\" or to a device file to use the "
        "simulated loader"};
}

}  // namespace qv8dfu
