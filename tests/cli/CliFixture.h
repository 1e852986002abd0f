// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliRun.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "srec/FlashImage.h"
#include "support/Files.h"

namespace clitest {

// Tests of vondrel-cli on the simulated bus: a fresh bus, a folder for files.
// Its members are public: the tables of cases arrange their boards and files through it.
class CliTest : public ::testing::Test {
  public:
    // An image of the board's whole flash as it is now (information block included) with a pattern in
    // the first bytes of each sector, saved as an S-record file over both sectors of a 16 KB board.
    std::string firmwareFile(qv8dfu::sim::DeviceId device, const std::string& name);
    // The image that firmwareFile saves.
    srec::FlashImage firmwareImage(qv8dfu::sim::DeviceId device) const;
    // An S-record file of these records only.
    std::string recordsFile(const std::string& name, const std::string& records);
    // The device's bytes in [first, first + length).
    std::vector<std::uint8_t> memory(qv8dfu::sim::DeviceId device, std::uint16_t first,
                                     std::size_t length) const {
        return bus.memory(device, first, length);
    }
    // How many downloads (erase or program requests) the library was asked for.
    std::size_t downloadCount() const;

    qv8dfu::sim::SimulatedBus& bus = qv8dfu::sim::SimulatedBus::activate();
    support::TemporaryFolder folder;
};

}  // namespace clitest
