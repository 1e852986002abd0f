// SPDX-License-Identifier: MIT
// A build without libpq (Windows, where Debian has none for it): the line's commands and --line say so.
#include "LineCommand.h"
#include "LineStation.h"
#include "srec/FileError.h"

namespace cli {
namespace {

constexpr const char* kNoLine =
    "this build of vondrel-cli has no line support (it is built without PostgreSQL's client library): "
    "run the line's stations and commands on Linux, or use --serial-file and --log";

}  // namespace

LineSources openLine(const std::string&, const std::string&, const std::string&, bool) {
    throw srec::FileError(kNoLine);
}

ExitCode runLineCommand(const Options&, Output& output) {
    output.error(kNoLine);
    return ExitCode::FileError;
}

}  // namespace cli
