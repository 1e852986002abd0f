// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandWords.h"
#include "dfu/Calls.h"

namespace cli {

// One attached DFU loader as the command line names it.
struct Board {
    std::uint32_t deviceIndex = 0;  // the library's enumeration index
    std::string portPath;           // "1-4.2": stable across replugs on the same port
    std::string serial;             // empty when the board has no serial number string
    std::string product;
    std::uint16_t vendorId = 0;

    // How the board is named in output: its port path.
    const std::string& name() const { return portPath; }
};

// The attached loaders (USB product ID DF11h, as the window lists them), or the failed count. A loader
// whose descriptor or port path cannot be read is left out: it went away since the count.
// A window and message (the station's) are told from now on when the set of devices changes.
struct BoardListing {
    std::vector<Board> boards;
    std::optional<dfu::Result> failure;
};
BoardListing listBoards(std::uintptr_t window = 0, std::uint32_t message = 0);

// What the user asked for: each -d selector names one board by its port path or its serial number;
// --all takes every board; with neither there must be exactly one board. The command line's words make
// the commands that a failed selection suggests; a command that saves one board into one file (read)
// takes one board only.
struct BoardRequest {
    std::vector<std::string> selectors;
    bool all = false;
    bool severalBoards = true;
    CommandWords words;
};

// The boards that the command runs on.
struct BoardSelection {
    std::vector<Board> boards;
    std::string error;  // why the selection failed, and what to type instead: then boards is empty
};
BoardSelection selectBoards(const std::vector<Board>& attached, const BoardRequest& request);

// One line per board for messages that list them: "  1-4.2  serial 0042  Vondrel Demo Board (VID=7A0Dh)";
// the board's strings as printable() shows them.
std::string describeBoards(const std::vector<Board>& boards);

}  // namespace cli
