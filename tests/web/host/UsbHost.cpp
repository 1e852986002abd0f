// SPDX-License-Identifier: MIT
// The emulated USB bus of the web tests, in a process of its own: the browser that the tests start is a
// client of this umockdev testbed (it runs with UMOCKDEV_DIR set to the root that this program prints),
// and the tests steer the bus and read the boards' memory through this program's standard input and
// output, one command and one answer a line:
//
//   plug KB PRODUCT      plugs in a simulated loader with KB of flash        -> "slot N"
//   unplug N             pulls board N out                                   -> "ok"
//   ignore N K           board N never answers its K-th DFU request from now -> "ok"
//   stall N K            board N stalls its K-th DFU request from now        -> "ok"
//   memory N ADDRESS LENGTH  board N's memory, in hexadecimal               -> "memory HEX"
//
// The first line it writes is "root DIR". A board's flash is filled with a pattern of its own (sector 1
// up to the loader's strings), so that what a test reads back shows where it came from. A command that
// cannot be carried out is answered "error TEXT". The program ends with its standard input.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "EmulatedLoader.h"
#include "Preload.h"
#include "UsbTestbed.h"

namespace {

using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

// Where sector 1's pattern stops: the product and version strings and the DeviceInfoBlock follow.
constexpr std::uint16_t kLoaderStrings = 0xED00;

std::uint8_t patternByte(std::size_t slot, std::uint32_t address) {
    return static_cast<std::uint8_t>((address * 7 + (address >> 8) + slot * 0x35) & 0xFF);
}

class Bus {
  public:
    std::size_t plug(unsigned flashKb, const std::string& product) {
        qv8dfu::sim::DeviceSpec spec;
        spec.flashKb = flashKb;
        spec.product = product;
        auto board = std::make_unique<EmulatedLoader>(spec);
        const std::size_t slot = testbed_.plug(*board, 1, static_cast<std::uint8_t>(nextAddress_++));
        qv8dfu::sim::SimulatedLoader& loader = board->loader();
        std::vector<std::uint8_t> pattern;
        for (std::uint32_t address = loader.flashStart(); address < kLoaderStrings; ++address) {
            pattern.push_back(patternByte(slot, address));
        }
        loader.poke(loader.flashStart(), pattern);
        boards_.emplace(slot, std::move(board));
        return slot;
    }

    void unplug(std::size_t slot) {
        board(slot);
        testbed_.unplug(slot);
    }

    void ignore(std::size_t slot, unsigned request) { board(slot).ignoreRequest(request); }
    void stall(std::size_t slot, unsigned request) { board(slot).stallRequest(request); }

    std::string memory(std::size_t slot, unsigned address, std::size_t length) {
        EmulatedLoader& loader = board(slot);
        const auto lock = loader.lock();
        std::string hex;
        for (std::uint8_t byte : loader.loader().memory(static_cast<std::uint16_t>(address), length)) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", byte);
            hex += digits;
        }
        return hex;
    }

    std::string root() const { return testbed_.rootDir(); }

  private:
    EmulatedLoader& board(std::size_t slot) {
        const auto found = boards_.find(slot);
        if (found == boards_.end()) {
            throw std::invalid_argument("no board " + std::to_string(slot));
        }
        return *found->second;
    }

    UsbTestbed testbed_;
    // Boards outlive their time on the bus: the testbed may still answer a request of an unplugged one.
    std::map<std::size_t, std::unique_ptr<EmulatedLoader>> boards_;
    unsigned nextAddress_ = 2;
};

std::string answer(Bus& bus, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "plug") {
        unsigned flashKb = 0;
        std::string product;
        words >> flashKb >> std::ws;
        std::getline(words, product);
        return "slot " + std::to_string(bus.plug(flashKb, product));
    }
    std::size_t slot = 0;
    words >> slot;
    if (command == "unplug") {
        bus.unplug(slot);
        return "ok";
    }
    if (command == "ignore" || command == "stall") {
        unsigned request = 0;
        words >> request;
        if (command == "ignore") {
            bus.ignore(slot, request);
        } else {
            bus.stall(slot, request);
        }
        return "ok";
    }
    if (command == "memory") {
        unsigned address = 0;
        std::size_t length = 0;
        words >> std::hex >> address >> length;
        return "memory " + bus.memory(slot, address, length);
    }
    throw std::invalid_argument("unknown command: " + line);
}

}  // namespace

int main(int, char** argv) {
    vondrel::usbemu::reexecWithUmockdevPreload(argv);
    Bus bus;
    std::cout << "root " << bus.root() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        try {
            std::cout << answer(bus, line) << std::endl;
        } catch (const std::exception& error) {
            std::cout << "error " << error.what() << std::endl;
        }
    }
    return 0;
}
