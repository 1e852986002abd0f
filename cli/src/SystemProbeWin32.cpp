// SPDX-License-Identifier: MIT
// The facts doctor looks at on Windows: whether the device library's USB transport starts, and, through
// SetupAPI, whether a loader is plugged in that WinUSB does not drive (the transport cannot see it).
#include <string>
#include <vector>

#include "BoardList.h"
#include "Doctor.h"
#include "DriverBinding.h"
#include "LibraryCodes.h"

namespace cli {
namespace {

class RealSystemProbe final : public SystemProbe {
  public:
    SystemFacts gather() override {
        SystemFacts facts;
        facts.access = SystemFacts::UsbAccess::WinUsb;
        BoardListing listing = listBoards();
        if (listing.failure) {
            LibraryCode code = describeCode(listing.failure->code);
            facts.usb = {false, std::string(dfu::nameOf(listing.failure->call)) + " gave " + code.name,
                         false};
        } else {
            facts.usb = {true,
                         "the device library's transport started and finds " +
                             std::to_string(listing.boards.size()) + " DFU loader(s)",
                         true};
        }
        facts.boardsWithoutWinUsb = loadersWithoutWinUsb(presentUsbDevices());
        facts.loaders = openEachBoard(listing.boards);
        return facts;
    }
};

}  // namespace

SystemProbe& systemProbe() {
    static RealSystemProbe probe;
    return probe;
}

}  // namespace cli
