#pragma once

#include <string>
#include <string_view>

namespace srec::detail {

// Makes `contents` the contents of the file `fileName`. A regular file is written under a temporary
// name in the same folder and renamed over the target only when it is complete, flushed and closed,
// so that a failure leaves the previous file as it was and no partial file behind; an existing file
// keeps its permissions. A device or pipe of that name is written directly. Throws
// FileError("Cannot create file " + fileName) before anything is written when the file cannot be
// created or an existing one may not be written, and FileError("Cannot write file " + fileName + ": "
// + reason) when a later step fails.
void saveWholeFile(const std::string& fileName, std::string_view contents);

}  // namespace srec::detail
