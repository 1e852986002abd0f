// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace srec::files {

// Gives the file open as `descriptor` the owner, group and permissions of `existing` (whose status is
// `status`) and its extended attributes, which include its access control lists. False when any of
// them cannot be set (another owner that only root may give, an attribute the process may not set):
// the new file would then not stand in for the old one.
bool copyFileIdentity(const std::filesystem::path& existing, const struct stat& status, int descriptor);

}  // namespace srec::files
