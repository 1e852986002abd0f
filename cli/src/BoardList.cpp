// SPDX-License-Identifier: MIT
#include "BoardList.h"

#include <array>
#include <cstring>
#include <set>

#include "PrintableText.h"
#include "device/Loaders.h"
#include "dfu/Device.h"

namespace cli {
namespace {

// The longest USB string descriptor (126 characters) and any port path fit.
constexpr std::size_t kTextBufferLength = 256;

// A string descriptor's text, or empty when the board has none or does not give it.
std::string stringOf(std::uint32_t index, std::uint8_t stringIndex) {
    // Index 0 is USB's mark for no string, so nothing is asked of the device.
    if (stringIndex == 0) {
        return {};
    }
    std::array<char, kTextBufferLength> text{};
    if (!dfu::getStringDescriptor(index, stringIndex, text)) {
        return {};
    }
    // The text ends at the first NUL, or at the buffer's end when there is none.
    return {text.data(), strnlen(text.data(), text.size())};
}

}  // namespace

// Boards are added one by one as listLoaders reports them, and the boards found and its failure
// are returned together.
BoardListing listBoards(std::uintptr_t window, std::uint32_t message) {
    BoardListing listing;
    const auto addBoard = [&listing](std::uint32_t index, const dfu::DeviceDescriptor& descriptor) {
        // A board without a port path cannot be named: one that went away since the count.
        std::array<char, kTextBufferLength> path{};
        if (!dfu::getPortPath(index, path)) {
            return;
        }
        // Serial and product are empty when the device gives none.
        listing.boards.push_back(Board{index, path.data(), stringOf(index, descriptor.iSerialNumber),
                                       stringOf(index, descriptor.iProduct), descriptor.idVendor});
    };
    listing.failure =
        device::listLoaders(device::FailedDescriptor::LeavesTheDeviceOut, addBoard, window, message);
    return listing;
}

namespace {

// What to type when several boards are attached and none is named.
std::string choiceAdvice(const std::vector<Board>& attached, const BoardRequest& request) {
    // The example names the first attached board by its port path.
    const CommandWords withFirst =
        request.words.withAfterCommand(optionWords("--device", "-d", attached.front().portPath));
    // A command for one board is offered -d only; one for several is offered --all too.
    if (!request.severalBoards) {
        return std::to_string(attached.size()) +
               " loaders are attached; this command saves one board into one file: name the board with "
               "-d, for example:\n  " +
               withFirst.text() + "\nThe attached loaders:\n" + describeBoards(attached);
    }
    return std::to_string(attached.size()) +
           " loaders are attached: name one with -d (several with -d each), or take every one with "
           "--all:\n  " +
           withFirst.text() + "\n  " + request.words.withAfterCommand(optionWords("--all", "--all")).text() +
           "\nThe attached loaders:\n" + describeBoards(attached);
}

}  // namespace

BoardSelection selectBoards(const std::vector<Board>& attached, const BoardRequest& request) {
    BoardSelection selection;
    // Checked in order: none attached, --all, no selector (a single board is taken without
    // naming), then each selector.
    if (attached.empty()) {
        selection.error = "no DFU loader is attached (is the board in its loader? " +
                          request.words.otherCommand("doctor", {}).text() + " says what stands in the way)";
        return selection;
    }
    if (request.all) {
        selection.boards = attached;
        return selection;
    }
    if (request.selectors.empty()) {
        // Two or more boards with none named is an error, never a guess.
        if (attached.size() > 1) {
            selection.error = choiceAdvice(attached, request);
            return selection;
        }
        selection.boards = attached;
        return selection;
    }
    std::set<std::uint32_t> taken;
    for (const std::string& selector : request.selectors) {
        std::vector<const Board*> matches;
        for (const Board& board : attached) {
            // A selector matches a port path or a serial; an empty serial never matches, so two
            // boards sharing serial S make "-d S" an error that asks for the port.
            if (board.portPath == selector || (!board.serial.empty() && board.serial == selector)) {
                matches.push_back(&board);
            }
        }
        if (matches.size() != 1) {
            // The boards already chosen are dropped, so an error never comes with a partial
            // selection.
            selection.boards.clear();
            selection.error = "-d " + selector + " matches " +
                              (matches.empty() ? std::string("no board")
                                               : "several boards, which share that serial number: name "
                                                 "the board by its port path") +
                              "; the attached loaders are:\n" + describeBoards(attached);
            return selection;
        }
        // A board named twice (by port and by serial) runs once.
        if (taken.insert(matches.front()->deviceIndex).second) {
            selection.boards.push_back(*matches.front());
        }
    }
    return selection;
}

std::string describeBoards(const std::vector<Board>& boards) {
    std::string text;
    for (const Board& board : boards) {
        // An empty serial shows as "-"; serial and product go through printable before being
        // shown.
        text += "  " + board.portPath + "  serial " + (board.serial.empty() ? "-" : printable(board.serial)) +
                "  " + dfu::productWithVendorId(printable(board.product), board.vendorId) + "\n";
    }
    return text;
}

}  // namespace cli
