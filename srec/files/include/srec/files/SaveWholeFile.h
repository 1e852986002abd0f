// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace srec::files {

// Makes `contents` the contents of the file `fileName`, as the user expects of a save that replaces a
// file. A regular file is written under a temporary name in the same folder and renamed over the
// target only when it is complete and flushed, and then the folder is flushed too, so that a failure
// leaves the previous file as it was and no partial file behind. The new file keeps the owner, group,
// mode and extended attributes (access control lists included) of the file it replaces. Where it
// could not (an owner only root may give), where the folder may not be written, or where the file has
// several names, an existing file is written in place instead; so is a device or pipe. A symbolic link
// is followed as saveTargetOf says. Throws FileError("Cannot create file " + fileName) before anything
// is written when the file cannot be created or an existing one may not be written (with the reason
// appended for a refused link), and FileError("Cannot write file " + fileName + ": " + reason) when a
// later step fails.
void saveWholeFile(const std::string& fileName, std::string_view contents);

// The same save for a file that must never be seen half written (a counter that a crash must not
// empty): it is replaced through a temporary file or not at all, never written in place. Where
// saveWholeFile would write in place (the file has several names, its folder takes no new file, the new
// file cannot have the old one's owner, group, mode or attributes, it is not a regular file), throws
// FileError("Cannot write file " + fileName + ": " + why) and leaves the file as it was.
void replaceWholeFile(const std::string& fileName, std::string_view contents);

}  // namespace srec::files
