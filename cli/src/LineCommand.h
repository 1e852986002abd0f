// SPDX-License-Identifier: MIT
#pragma once

#include "CommandLine.h"
#include "Output.h"
#include "cli/ExitCode.h"

namespace cli {

// vondrel-cli line init, sync and report, on the line's database that options.line names. Throws
// UsageError for a value that the command cannot take.
ExitCode runLineCommand(const Options& options, Output& output);

}  // namespace cli
