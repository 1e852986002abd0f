// SPDX-License-Identifier: MIT
#include "LineStation.h"

#include "StationLog.h"
#include "line/BoardRows.h"
#include "line/LineError.h"
#include "line/LineSchema.h"
#include "srec/FileError.h"

namespace cli {
namespace {

using Json = nlohmann::ordered_json;

// A fault of the line's numbers: the database away (or anything else that it refused) is a fault of the
// station's records, as a counter file that cannot be read is; numbers used up are the line's limit.
SerialCounterError numberFault(const line::LineError& error) {
    const ExitCode exitCode =
        error.fault() == line::LineFault::NumbersUsedUp ? ExitCode::OperationFailed : ExitCode::FileError;
    return SerialCounterError(
        exitCode, std::string(error.what()) + "; the station touches no board without its number");
}

// The line's sequence as the station's serial numbers.
class LineSerialNumbers final : public SerialNumberSource {
  public:
    explicit LineSerialNumbers(std::shared_ptr<line::Connection> connection)
        : connection_(std::move(connection)) {}

    bool checkNext(const SerialNumber& layout, std::stop_token) override {
        line::LineNumbers numbers;
        try {
            numbers = line::lineNumbers(*connection_);
        } catch (const line::LineError& error) {
            throw numberFault(error);
        }
        if (!numbers.next) {
            throw SerialCounterError(
                ExitCode::OperationFailed,
                "the line's serial numbers are used up: " + std::to_string(numbers.range.first) + " to " +
                    std::to_string(numbers.range.last) +
                    " have all been given; the station touches no board");
        }
        checkFits(static_cast<std::uint64_t>(*numbers.next), layout);
        return true;
    }

    std::optional<std::uint64_t> take(const SerialNumber& layout, std::stop_token) override {
        std::uint64_t number = 0;
        try {
            number = static_cast<std::uint64_t>(line::takeSerialNumber(*connection_));
        } catch (const line::LineError& error) {
            throw numberFault(error);
        }
        // A number that does not fit is used up all the same: the line never gives it again.
        checkFits(number, layout);
        return number;
    }

  private:
    static void checkFits(std::uint64_t number, const SerialNumber& layout) {
        if (const std::string limit = layout.limitProblem(number); !limit.empty()) {
            throw SerialCounterError(ExitCode::OperationFailed,
                                     "the line's next serial number, " + std::to_string(number) +
                                         ", does not fit " + layout.describe() + " (" + limit +
                                         "); choose a wider format");
        }
    }

    std::shared_ptr<line::Connection> connection_;
};

// The line's table as the station's records, with the station's own file as a local copy when it has
// one. A board's start goes to the database first (no board without its row), then to the copy; its
// outcome to the copy first, so that an outcome that the database misses can be synced from there.
class LineRecords final : public BoardRecords {
  public:
    LineRecords(std::shared_ptr<line::Connection> connection, std::string firmware,
                std::unique_ptr<StationLog> copy, std::string copyPath)
        : connection_(std::move(connection)),
          table_(*connection_),
          firmware_(std::move(firmware)),
          copy_(std::move(copy)),
          copyPath_(std::move(copyPath)) {}

    std::vector<std::string> findings() const override {
        return copy_ ? copy_->findings() : std::vector<std::string>{};
    }

    // Rows that an earlier station left without an outcome stay so in the database, where the line's
    // report counts them as unknown; the local copy's are recorded as unknown in both.
    std::vector<Json> unfinished() const override {
        return copy_ ? copy_->unfinished() : std::vector<Json>{};
    }

    void keep(const Json& record) override {
        if (record.value("event", "") == "started") {
            keepStart(record);
        } else {
            keepOutcome(record);
        }
    }

  private:
    void keepStart(const Json& record) {
        const std::optional<line::StartedRow> row = line::startedRowOf(record, firmware_);
        if (!row) {
            throw srec::FileError("the board's start lacks what the line's row needs: " + record.dump());
        }
        try {
            table_.insertStarted(*row);
        } catch (const line::LineError& error) {
            throw srec::FileError(std::string(error.what()) +
                                  "; the station stops, as it flashes no board without its row");
        }
        if (!copy_) {
            return;
        }
        try {
            copy_->keep(record);
        } catch (const srec::FileError&) {
            forget(row->key);
            throw;
        }
    }

    // The row goes with the start that could not be kept: the board is not touched.
    void forget(const line::BoardKey& key) noexcept {
        try {
            table_.forgetStarted(key);
        } catch (const line::LineError&) {
            // The row stays without an outcome, which the line's report shows as unknown.
        }
    }

    void keepOutcome(const Json& record) {
        if (copy_) {
            copy_->keep(record);
        }
        // An outcome of a board that a station started before it kept a name (an unknown one found in
        // an older copy) has no row on the line: the copy holds it.
        const std::optional<line::OutcomeRow> row = line::outcomeRowOf(record);
        if (!row) {
            return;
        }
        try {
            table_.recordOutcome(*row);
        } catch (const line::LineError& error) {
            throw srec::FileError(
                std::string(error.what()) + "; " +
                (copy_
                     ? "the outcome is kept in " + copyPath_ + ": `vondrel-cli line sync " + copyPath_ + " " +
                           connection_->name() + "` writes it into the line's database once it is back"
                     : std::string("the board's row stays without its outcome (give --log FILE to keep a "
                                   "local copy from which `vondrel-cli line sync` writes what the "
                                   "database missed)")));
        }
    }

    std::shared_ptr<line::Connection> connection_;
    line::BoardTable table_;
    std::string firmware_;
    std::unique_ptr<StationLog> copy_;
    std::string copyPath_;
};

}  // namespace

LineSources openLine(const std::string& address, const std::string& firmware, const std::string& logPath,
                     bool numbered) {
    std::shared_ptr<line::Connection> connection;
    try {
        connection = std::make_shared<line::Connection>(line::LineAddress(address));
        // A database without a line is said now, not at the first board.
        line::lineNumbers(*connection);
    } catch (const line::LineError& error) {
        throw srec::FileError(std::string(error.what()) + "; the station does not start");
    }
    LineSources sources;
    if (numbered) {
        sources.numbers = std::make_unique<LineSerialNumbers>(connection);
    }
    std::unique_ptr<StationLog> copy = logPath.empty() ? nullptr : std::make_unique<StationLog>(logPath);
    sources.records = std::make_unique<LineRecords>(connection, firmware, std::move(copy), logPath);
    return sources;
}

}  // namespace cli
