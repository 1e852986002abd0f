// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace cli {

// A file as the system knows it, whatever name it was given.
struct RealFile {
    // Its name with every symbolic link, "." and ".." on the way resolved: the same for every name of a
    // file that has one (a symbolic link, a relative or an absolute name).
    std::string path;
    // How many names (hard links) the file has: each is a path of its own.
    std::uint64_t names = 0;
    // Why the file could not be found (it is not there, a folder on the way may not be read).
    std::error_code error;
};

RealFile realFileOf(const std::string& name);

}  // namespace cli
