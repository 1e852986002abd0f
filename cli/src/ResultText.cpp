// SPDX-License-Identifier: MIT
#include "ResultText.h"

#include "Hex.h"
#include "SectorChoice.h"

namespace cli {
namespace {

// The table's last column is cut here, and the message's full text is on standard error.
constexpr std::size_t kHeadlineLength = 80;

// Adds a clause to the write and verify texts, such as "; sector 2 is left as it was: the file has
// no data there", or nothing when no sector was left.
std::string leftText(const BoardResult& result) {
    if (result.leftAsTheyWere.empty()) {
        return "";
    }
    return "; " + sectorsText(result.leftAsTheyWere) +
           (result.leftAsTheyWere.size() == 1 ? " is left as it was" : " are left as they were") +
           ": the file has no data there";
}

std::string writeText(const BoardResult& result) {
    // This relies on doneText, which calls writeText only when result.plan is set.
    const flash::WritePlan& plan = *result.plan;
    // A dry run ends as "planned" and reports the plan in place of what was written.
    if (result.outcome == "planned") {
        return "plan: " + describe(plan) + "; nothing erased or programmed (--dry-run)";
    }
    std::string text = "wrote " + sectorsText(result.sectors) + " from " + result.file + " (" +
                       std::to_string(plan.blockCount()) + " blocks, " + std::to_string(plan.byteCount()) +
                       " bytes programmed), ";
    // `verify` is set only when the written bytes were compared with the file.
    text += result.verify ? "verified: every byte matches the file" : "not verified (--no-verify)";
    return text + leftText(result);
}

}  // namespace

std::string sectorsText(const std::vector<device::Sector>& sectors) {
    // One sector uses nameOf ("sector 2"). More get "sectors " followed by a list: two give
    // "sectors 1 and 2", three give "sectors 1, 2 and 3".
    if (sectors.size() == 1) {
        return nameOf(sectors.front());
    }
    std::string text = "sectors ";
    for (std::size_t at = 0; at < sectors.size(); ++at) {
        text += (at == 0                    ? ""
                 : at + 1 == sectors.size() ? " and "
                                            : ", ") +
                std::to_string(static_cast<int>(sectors[at]));
    }
    return text;
}

std::string describe(const flash::WritePlan& plan) {
    std::string text;
    for (const flash::SectorWrite& sector : plan.sectors) {
        // Each range is inclusive, so its last address is end() - 1. The byte count is blocks ×
        // kBlockSize.
        text += (text.empty() ? "" : "; ") + nameOf(sector.sector.sector) + " (" +
                hexAddress(sector.sector.start) + "-" + hexAddress(sector.sector.end() - 1) +
                "): erase, program " + std::to_string(sector.blocks.size()) + " blocks (" +
                std::to_string(sector.blocks.size() * device::kBlockSize) + " bytes)";
    }
    return text;
}

std::string doneText(const BoardResult& result) {
    switch (result.command) {
        case Command::Read:
            return "saved " + sectorsText(result.sectors) + " (" + std::to_string(result.bytes) +
                   " bytes) to " + result.file;
        case Command::Write:
            return result.plan ? writeText(result) : "";
        case Command::Verify:
            return sectorsText(result.sectors) + (result.sectors.size() == 1 ? " matches " : " match ") +
                   result.file + " (" + std::to_string(result.verify ? result.verify->bytesCompared : 0) +
                   " bytes compared)" + leftText(result);
        case Command::Erase:
            return "erased " + sectorsText(result.sectors);
        case Command::Info:
            // Info has no result text and falls through to the empty string.
            break;
    }
    return "";
}

std::string headline(const std::string& message) {
    // With no ". " in the message, find gives npos, so the whole message is kept.
    std::string first = message.substr(0, message.find(". "));
    if (first.size() > kHeadlineLength) {
        // A longer sentence is cut to 77 characters plus "...", which makes 80 in all.
        first = first.substr(0, kHeadlineLength - 3) + "...";
    }
    return first;
}

}  // namespace cli
