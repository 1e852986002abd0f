// SPDX-License-Identifier: MIT
#include "support/Files.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace support {

// Tries up to 100 random names under the system's temporary directory, keeping the first one that
// creates a new folder.
TemporaryFolder::TemporaryFolder() {
    // A random name that no other folder has yet: create_directory reports whether it made the folder.
    std::random_device randomBits;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // Zero-padded to eight hexadecimal digits, so every name has the same length.
        std::snprintf(name, sizeof name, "vondrel-test-%08x", randomBits());
        path_ = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(path_)) {
            // Replaces whatever the process's default mask allowed, so that only the owner can
            // read, write or enter the folder.
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            return;
        }
    }
    // The throwing create_directory returns false only when the path already exists and throws on
    // any other failure, so this is reached only after 100 names that were all taken.
    throw std::runtime_error("cannot create a temporary folder");
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload keeps the destructor from throwing, even when the folder is already
    // gone or a file in it cannot be removed.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryFolder::entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, hence the sort below.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are; a file that cannot be opened reads as an empty
    // string.
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << contents;
    // A stream that failed to open is already in a failed state, so this one check covers both
    // open and write failures.
    if (!stream.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string s1Record(std::uint16_t address, const std::vector<std::uint8_t>& data) {
    // The count byte covers the data, the two address bytes and the checksum: 1 data byte gives 4.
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
    // The checksum is the one's complement of the low byte of the sum: address 0x1000 with data
    // {0x01} sums to 0x04+0x10+0x00+0x01 = 0x15, giving EA and "S104100001EA".
    append(~sum);
    return record + "\r\n";
}

}  // namespace support
