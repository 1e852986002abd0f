// SPDX-License-Identifier: MIT
#pragma once

namespace srec::files {

// For a program that must end at once (std::_Exit) while saves may be under way on other threads:
// removes the temporary files of those saves and keeps every save from creating or renaming one from
// then on (a save that tries waits until the program has ended), so that no half-written file is left
// beside its target. The files an earlier save replaced stay as they were. POSIX systems only.
void abandonUnfinishedSaves();

}  // namespace srec::files
