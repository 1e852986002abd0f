// SPDX-License-Identifier: MIT
#include "support/CallLog.h"

#include <algorithm>
#include <cstdio>

namespace support {
namespace {

// Formats a transfer call as its name, the block number after '@' as at least four upper-case
// hexadecimal digits, and the length in decimal; block 0xFFFE with length 2 gives "Dnload @FFFE
// 2". snprintf cuts a line that is too long rather than writing past the buffer.
std::string transfer(const char* name, const CallRecord& call) {
    char line[40];
    std::snprintf(line, sizeof line, "%s @%04X %u", name, static_cast<unsigned>(call.blockNumber),
                  static_cast<unsigned>(call.length));
    return line;
}

// Calls that name a device carry its index, and the transfers carry block and length. Close,
// Getstatus, Clrstatus, Abort and CheckAttached carry nothing, so their lines are just the name.
std::string describe(const CallRecord& call) {
    switch (call.function) {
        case ApiFunction::EnumGetNbDevices:
            return "Enum";
        case ApiFunction::HandleDeviceChange:
            return "HandleDeviceChange";
        case ApiFunction::GetDeviceDescriptor:
            return "Descriptor " + std::to_string(call.index);
        case ApiFunction::GetStringDescriptor:
            return "String " + std::to_string(call.index);
        case ApiFunction::GetPortPath:
            return "PortPath " + std::to_string(call.index);
        case ApiFunction::Open:
            return "Open " + std::to_string(call.index);
        case ApiFunction::Close:
            return "Close";
        case ApiFunction::Upload:
            return transfer("Upload", call);
        case ApiFunction::Dnload:
            return transfer("Dnload", call);
        case ApiFunction::Getstatus:
            return "Getstatus";
        case ApiFunction::Clrstatus:
            return "Clrstatus";
        case ApiFunction::Abort:
            return "Abort";
        case ApiFunction::CheckAttached:
            return "CheckAttached";
    }
    // The switch has no default, so a compiler's switch warnings can flag an enumerator left out;
    // a value outside the enumerators gets "?".
    return "?";
}

}  // namespace

std::vector<std::string> describe(const std::vector<CallRecord>& calls) {
    std::vector<std::string> lines;
    // One line per call, in the log's order, so the sizes match.
    lines.reserve(calls.size());
    for (const CallRecord& call : calls) {
        lines.push_back(describe(call));
    }
    return lines;
}

std::vector<CallRecord> callsOf(const std::vector<CallRecord>& calls, ApiFunction function) {
    std::vector<CallRecord> matching;
    // copy_if keeps the matching records in the log's order, so a test can index them by position.
    std::ranges::copy_if(calls, std::back_inserter(matching),
                         [function](const CallRecord& call) { return call.function == function; });
    return matching;
}

}  // namespace support
