// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "qv8dfu/Transport.h"
#include "qv8dfu/sim/Export.h"

// How libqv8dfu and the simulated bus find each other. The library runs on the simulated bus when
// QV8DFU_SIMULATOR is set (simulatedTransport()); a test makes it do so at any time with
// SimulatedBus::activate(), which hands the transport to the installer that the library has registered.
namespace qv8dfu::sim {

// The simulated bus as the library's transport, set up from the value of QV8DFU_SIMULATOR: "default" for
// one 16 KB device, anything else the path of a device file. A file that cannot be read or is malformed
// gives no transport and the reason, naming the file, the line and the fault.
QV8DFU_SIM_API TransportChoice simulatedTransport(std::string_view setting);

// Makes choice the library's transport (dropping every handle). The library registers it when it loads.
using TransportInstaller = void (*)(TransportChoice choice);
QV8DFU_SIM_API void setTransportInstaller(TransportInstaller install);

}  // namespace qv8dfu::sim
