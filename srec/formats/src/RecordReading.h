// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "LineSource.h"

namespace srec::detail {

// A record format's rules, applied one line at a time. It throws RecordFault for a record that
// breaks them.
class RecordRules {
  public:
    // Takes one record: a line with its trailing white space removed, never empty. True when it was
    // the end record, after which nothing more is read.
    virtual bool readRecord(std::string_view record) = 0;

    // What is wrong with a text that ends without an end record, or nothing where the format allows
    // that.
    virtual std::optional<std::string> missingEndProblem() const = 0;

  protected:
    ~RecordRules() = default;
};

// Feeds the lines of `lines` to `rules` up to its end record, skipping blank lines. Throws
// ImageFileError naming `sourceName` and the line for the first fault, or for a text that ends
// without an end record where the format needs one.
void readRecords(LineSource& lines, RecordRules& rules, const std::string& sourceName);

}  // namespace srec::detail
