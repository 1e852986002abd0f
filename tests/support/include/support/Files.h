// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// File helpers that every test of the project shares; they depend on nothing but the standard library.
namespace support {

// A fresh folder for one test, removed with everything in it when the object goes.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // The names of everything in the folder, sorted.
    std::vector<std::string> entries() const { return entriesOf(path_); }
    static std::vector<std::string> entriesOf(const std::filesystem::path& folder);

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
// Replaces the file's contents; throws std::runtime_error when it cannot.
void writeFile(const std::filesystem::path& path, const std::string& contents);

// One S1 record with its checksum and a line end.
std::string s1Record(std::uint16_t address, const std::vector<std::uint8_t>& data);

}  // namespace support
