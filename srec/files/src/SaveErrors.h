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

// A save that must replace the file whole and cannot, with the reason.
[[noreturn]] inline void throwCannotReplace(const std::string& fileName, const std::string& why) {
    throw FileError("Cannot write file " + fileName + ": " + why);
}

// A file with several names that must be replaced whole: a new file would take only one of them.
[[noreturn]] inline void throwCannotReplaceLinks(const std::string& fileName, unsigned long long names) {
    throwCannotReplace(
        fileName, "it has " + std::to_string(names) + " names (hard links), which a new file would part");
}

// A save that failed on the way, with the system's reason.
[[noreturn]] inline void throwCannotWrite(const std::string& fileName, std::error_code reason) {
    throw FileError("Cannot write file " + fileName + ": " + reason.message());
}

}  // namespace srec::files
