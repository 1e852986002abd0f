// SPDX-License-Identifier: MIT
#include "srec/SaveFile.h"

#include "FileAccess.h"

namespace srec {

// Makes the detail function callable under the public namespace.
void saveWholeFile(const std::string& fileName, std::string_view contents) {
    detail::saveWholeFile(fileName, contents);
}

}  // namespace srec
