// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <system_error>

#include "srec/FileError.h"

namespace srec::files {

// A save that failed before anything was written: the file cannot be created, or may not be written.
[[noreturn]] inline void throwCannotCreate(const std::string& fileName) {
    throw FileError("Cannot create file " + fileName);
}

// A save that failed on the way, with the system's reason.
[[noreturn]] inline void throwCannotWrite(const std::string& fileName, std::error_code reason) {
    throw FileError("Cannot write file " + fileName + ": " + reason.message());
}

}  // namespace srec::files
