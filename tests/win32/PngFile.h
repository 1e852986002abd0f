// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace win32test {

// A picture of 8-bit red, green and blue samples, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Writes the picture as a PNG file (uncompressed: a screenshot of the window is a few hundred KB).
// Throws std::runtime_error when the file cannot be written.
void writePng(const std::filesystem::path& path, const Picture& picture);

}  // namespace win32test
