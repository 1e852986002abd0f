// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace srec::files {

// The folder that holds path: "." for a bare file name.
std::filesystem::path folderOf(const std::filesystem::path& path);

// The file that a save under `fileName` writes: the name itself, or where the symbolic links it names
// lead. A link is followed only where the kernel's rule against links planted in shared folders would
// follow it for this process: the process owns the link, or the folder that holds it is not sticky and
// writable for others, or that folder's owner also owns the link. Throws FileError("Cannot create file "
// + fileName + ...) when a link may not be followed or cannot be read.
std::filesystem::path saveTargetOf(const std::string& fileName);

}  // namespace srec::files
