#include "support/Files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vondrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    folder_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::string s1Record(std::uint16_t address, const std::vector<std::uint8_t>& data) {
    auto count = static_cast<unsigned>(data.size() + 3);
    unsigned sum = count + (address >> 8) + (address & 0xFFu);
    char field[3];
    std::string record = "S1";
    auto append = [&](unsigned byte) {
        std::snprintf(field, sizeof field, "%02X", byte & 0xFFu);
        record += field;
    };
    append(count);
    append(address >> 8u);
    append(address);
    for (std::uint8_t byte : data) {
        append(byte);
        sum += byte;
    }
    append(~sum);
    return record + "\r\n";
}

}  // namespace support
