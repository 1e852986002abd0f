#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "srec/FaultReporter.h"
#include "srec/FlashImage.h"

namespace srec::test {

// Records every fault the reader shows, in order.
class RecordingFaults final : public FaultReporter {
  public:
    void showFault(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// A fresh folder for one test, removed with everything in it at the end of the test.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "srec-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // The names of everything in the folder, sorted.
    std::vector<std::string> entries() const { return entriesOf(path_); }

    static std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << contents;
    if (!stream.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A filled image whose bytes differ from their neighbours and use every hexadecimal digit.
inline FlashImage patternImage() {
    FlashImage image{};
    for (std::size_t address = 0; address < image.size(); ++address) {
        image[address] = static_cast<std::uint8_t>((address >> 8) ^ (address * 7));
    }
    return image;
}

inline FlashImage blankImage() {
    FlashImage image;
    image.fill(0xFF);
    return image;
}

inline std::filesystem::path goldenFile(const std::string& name) {
    return std::filesystem::path(VONDREL_SREC_GOLDEN_DIR) / name;
}

}  // namespace srec::test
