// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "flash/Flasher.h"

namespace cli {

// What a write or an erase that ended short (a failure, a stop request) left in the board's flash, from
// what the engine tells of it: the sectors it erased, the one whose erase failed, and how far it
// programmed the sector where it stopped. Sentences for the board's message: "Sector 1 is written in
// full; sector 2 is erased and programmed up to C1F7h. Write the file again." `writes` tells a write
// (each erased sector is programmed after its erase) from an erase.
std::string describeLeftOnBoard(const flash::WriteOutcome& outcome, bool writes);

}  // namespace cli
