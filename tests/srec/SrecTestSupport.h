// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "srec/FaultReporter.h"
#include "srec/FlashImage.h"
#include "support/Files.h"

namespace srec::test {

// Records every fault the reader shows, in order.
class RecordingFaults final : public FaultReporter {
  public:
    void showFault(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

using support::readFile;
using support::TemporaryFolder;
using support::writeFile;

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
