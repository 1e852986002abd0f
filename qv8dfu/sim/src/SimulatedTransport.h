#pragma once

#include <string_view>

#include "Library.h"

namespace qv8dfu::sim {

// The simulated bus as the library's transport, set up from the value of QV8DFU_SIMULATOR: "default" for
// one 16 KB device, anything else the path of a device file. A file that cannot be read or is malformed
// gives no transport and the reason, naming the file, the line and the fault.
TransportChoice simulatedTransport(std::string_view setting);

}  // namespace qv8dfu::sim
