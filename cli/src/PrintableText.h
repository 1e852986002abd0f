// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Text from a board (its product, version and serial strings) as it may be shown on a terminal: control
// characters (C0, DEL and the C1 range) and bytes that are not UTF-8 become "\xHH" escapes, so that no
// board can move the cursor, clear the screen or retitle the window. Printable UTF-8 stays as it is.
std::string printable(std::string_view text);

}  // namespace cli
