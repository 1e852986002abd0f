// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <mutex>

namespace srec::files {

// The temporary files of the saves under way, for abandonUnfinishedSaves. A save creates its temporary
// file and records it, and renames or removes it and forgets it, while it holds the lock: a file that
// exists is always recorded.
std::unique_lock<std::mutex> lockUnfinishedSaves();
void recordUnfinishedSave(const std::filesystem::path& temporary);
void forgetUnfinishedSave(const std::filesystem::path& temporary);

}  // namespace srec::files
