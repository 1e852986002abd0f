// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace srec::detail {

// A fault in one record or line: what is wrong and what the user can do. The code that drives the
// reading adds the file name and the line number when it turns it into an ImageFileError.
struct RecordFault {
    std::string problem;
    std::string remedy;
};

}  // namespace srec::detail
