#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

// A folder of the test's own, removed with everything in it when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

  private:
    std::filesystem::path folder_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);

// One S1 record with its checksum and a line end.
std::string s1Record(std::uint16_t address, const std::vector<std::uint8_t>& data);

}  // namespace support
