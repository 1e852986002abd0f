// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string_view>

// A text of the window's design (ASCII), as the window shows it.
inline QString designText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
