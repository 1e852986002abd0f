// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace cli {

// Checks, before any board is touched, that read will be able to save its file under this name: an
// S-record name, and a file that can be created or replaced there (its folder exists and this user
// may write to it, or the existing file may be written). Throws srec::FileError with the system's
// reason ("Cannot create file out/flash.s19: No such file or directory") when not. A symbolic link is
// left to the save, which has its own rules for following one.
void checkOutputFile(const std::string& fileName);

}  // namespace cli
