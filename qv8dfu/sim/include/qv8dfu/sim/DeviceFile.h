// SPDX-License-Identifier: MIT
#pragma once

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qv8dfu/sim/Export.h"
#include "qv8dfu/sim/SimulatedBus.h"

// The device file that QV8DFU_SIMULATOR may name: the simulated devices to attach, in order. A text file
// of one statement per line; blank lines and lines whose first non-blank character is '#' are ignored.
// Numbers are decimal, or hexadecimal after "0x".
//
//   device                     starts a device, with the values of a default DeviceSpec
//   product TEXT               the product string: the rest of the line, trimmed, at most 255 characters
//   version TEXT               the version string, the same way
//   flash-kb N                 the flash size byte of the DeviceInfoBlock, 0 to 255 (outside 8 to 60 the
//                              device has 16 KB of flash but still reports N)
//   vendor-id N                idVendor, 0 to 0xFFFF
//   product-id N               idProduct, 0 to 0xFFFF
//   erase-poll-ms N            bwPollTimeout while erasing, 0 to 16777215 (24 bits)
//   program-poll-ms N          bwPollTimeout while programming a block, the same range
//   fill FIRST LAST BYTE       sets memory from FIRST to LAST (inclusive) to BYTE
//   bytes ADDRESS HH HH ...    writes bytes, each two hexadecimal digits, from ADDRESS on
//
// fill and bytes change the memory after the default firmware image (which holds the DeviceInfoBlock at
// 0xEFF3 and the two strings), in the order given, and may not run past 0xFFFF. Every other statement
// may be given once per device. A file describes at most 127 devices (what one USB bus holds), and
// loadDeviceFile reads only a regular file of at most 1 MiB. Example:
//
//   # a 32 KB board whose sector 2 already holds a program
//   device
//   product Vondrel Demo Board
//   version Loader V1.0
//   flash-kb 32
//   erase-poll-ms 250
//   fill 0x8000 0x80FF 0x00
//   bytes 0x8100 12 34 AB CD
namespace qv8dfu::sim {

// A fault of a device file: "FILE:LINE: what is wrong" (or "FILE: what is wrong" for the whole file).
class QV8DFU_SIM_API DeviceFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a device file from input; fileName names it in errors. Throws DeviceFileError.
QV8DFU_SIM_API std::vector<DeviceSpec> parseDeviceFile(std::istream& input, const std::string& fileName);

// Reads the device file at path. Throws DeviceFileError, also when the file cannot be opened.
QV8DFU_SIM_API std::vector<DeviceSpec> loadDeviceFile(const std::string& path);

}  // namespace qv8dfu::sim
