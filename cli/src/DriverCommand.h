// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"
#include "Output.h"
#include "cli/ExitCode.h"

namespace cli {

// vondrel-cli driver install | uninstall (Windows): binds loaders to WinUSB with a driver package made
// and signed on this computer, or removes it. Each step is a check line (a "check" event in JSON).
ExitCode runDriver(const Options& options, Output& output);

}  // namespace cli
