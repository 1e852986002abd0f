// SPDX-License-Identifier: MIT
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

// Runs the srecord package's tools, the independent oracle of the file format tests.
namespace support {

inline std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Runs a tool with its arguments through the shell; its exit status, or -1 when it did not exit.
inline int runTool(const std::string& tool, const std::string& arguments) {
    const int status = std::system((quoted(tool) + " " + arguments + " 2>/dev/null").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A number as the tools take it: 0x and hexadecimal digits.
inline std::string hexNumber(std::uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

inline std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(count, '\0');
    for (char& value : bytes) {
        value = static_cast<char>(byte(generator));
    }
    return bytes;
}

}  // namespace support
