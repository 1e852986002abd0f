// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "BoardResult.h"
#include "device/Sectors.h"
#include "flash/WritePlan.h"

namespace cli {

// "sector 2", "sectors 1 and 2"
std::string sectorsText(const std::vector<device::Sector>& sectors);

// "sector 1 (E000h-EFFFh): erase, program 12 blocks (96 bytes); ..."
std::string describe(const flash::WritePlan& plan);

// What a board's command did, as its result line says it in text: "saved sectors 1 and 2 (12288 bytes)
// to backup.s19", "wrote sector 2 from fw.s19 (32 blocks, 256 bytes), verified: ...". Empty for info.
std::string doneText(const BoardResult& result);

// The first sentence of a result's message, short enough for the table's last column.
std::string headline(const std::string& message);

}  // namespace cli
