// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "SerialNumber.h"
#include "cli/ExitCode.h"

// Where a station gets its serial numbers and keeps its records. One station on one machine keeps them
// in a counter file and a record file (SerialCounter, StationLog); a line's database can stand in for
// both behind the same two promises: no number is given twice, and no board is written without its
// record.
namespace cli {

// Why no number was given: its source cannot be read or written (ExitCode::FileError), or its next
// number does not fit the layout (ExitCode::OperationFailed). The message is the whole text for the
// user: what is wrong and what to do.
class SerialCounterError : public std::runtime_error {
  public:
    SerialCounterError(ExitCode exitCode, const std::string& message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    ExitCode exitCode() const { return exitCode_; }

  private:
    ExitCode exitCode_;
};

// The serial numbers of a line: each is given to one board at most, ever.
class SerialNumberSource {
  public:
    virtual ~SerialNumberSource() = default;

    // Checks, before the first board, that the next number fits the layout. False when a stop request
    // ended a wait for the source. Throws SerialCounterError.
    virtual bool checkNext(const SerialNumber& layout, std::stop_token stop) = 0;
    // Takes the next number for a board: given to no board before, and to none after, however the
    // program ends once this has returned. Nothing when a stop request ended a wait for the source.
    // Throws SerialCounterError, with nothing taken.
    virtual std::optional<std::uint64_t> take(const SerialNumber& layout, std::stop_token stop) = 0;
};

// The records of a line's boards: two for each board, the first (event "started") kept before the
// board's flash is touched, the second (event "result") after it; a result names its board's start by
// host, station_started and sequence.
class BoardRecords {
  public:
    virtual ~BoardRecords() = default;

    // What was found wrong as the records were opened (a record cut off by a crash) and how it is dealt
    // with, each a sentence for the station to say.
    virtual std::vector<std::string> findings() const = 0;
    // The boards that earlier stations started and recorded no result for, as their started records,
    // oldest first: the station records their outcome as unknown.
    virtual std::vector<nlohmann::ordered_json> unfinished() const = 0;
    // Keeps a record: on disk before this returns. Throws srec::FileError, with nothing of it kept.
    virtual void keep(const nlohmann::ordered_json& record) = 0;
};

}  // namespace cli
