// SPDX-License-Identifier: MIT
#include "RecordReading.h"

#include "RecordFault.h"
#include "srec/ImageFileError.h"

namespace srec::detail {

namespace {

// Removes the carriage return of a CR LF line end and white space an editor may leave behind.
std::string_view withoutTrailingSpace(std::string_view line) {
    const std::size_t last = line.find_last_not_of(" \t\r");
    return last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
}

}  // namespace

void readRecords(LineSource& lines, RecordRules& rules, const std::string& sourceName) {
    try {
        while (const auto line = lines.next()) {
            const std::string_view record = withoutTrailingSpace(*line);
            if (!record.empty() && rules.readRecord(record)) {
                return;
            }
        }
        if (const auto problem = rules.missingEndProblem()) {
            throw RecordFault{*problem, "The file may be cut short: make or copy it again."};
        }
    } catch (const RecordFault& fault) {
        throw ImageFileError(sourceName, lines.lineNumber(), fault.problem, fault.remedy);
    }
}

}  // namespace srec::detail
