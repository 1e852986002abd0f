// SPDX-License-Identifier: MIT
#pragma once

#include "support/Files.h"
#include "support/LogicFixture.h"

namespace support {

// One 16 KB device, listed and read as the program starts, with both sectors ticked; the file dialogs
// answer with a file in a folder of the test's own.
class OperationWorld : public LogicWorld {
  public:
    explicit OperationWorld(const qv8dfu::sim::DeviceSpec& spec = {}) : device(bus.attach(spec)) {
        start();
        window.saveDialog = [this] { return std::optional<std::string>(savedFile); };
        window.openDialog = [this] { return std::optional<std::string>(loadedFile); };
    }

    std::vector<std::uint8_t> deviceMemory(std::uint16_t address, std::size_t length) const {
        return bus.memory(device, address, length);
    }

    qv8dfu::sim::DeviceId device;
    TemporaryFolder folder;
    std::string savedFile = folder.file("Read.s19");
    std::string loadedFile = folder.file("Write.s19");
};

class OperationFixture : public ::testing::Test, protected OperationWorld {};

}  // namespace support
