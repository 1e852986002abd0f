// SPDX-License-Identifier: MIT
#include "line/LineSchema.h"

#include <string>

#include "line/LineError.h"

namespace line {
namespace {

// The key of the advisory lock that keeps two set-ups of one database from running at once: "vondrel"
// in ASCII.
constexpr std::int64_t kSetUpLock = 0x766F6E6472656C;

// The server's codes (SQLSTATE) of the errors that mean something here.
constexpr const char* kUndefinedTable = "42P01";
constexpr const char* kSequenceLimitExceeded = "2200H";

// The line's table. A row is a board that a station began to handle: inserted before the board is
// touched, its outcome added after it. station, host, station_started and sequence name the board as the
// station's own record does, so that a record written while the database was away finds its row.
constexpr const char* kCreateBoards = R"sql(CREATE TABLE vondrel.boards (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    station text NOT NULL,
    host text NOT NULL,
    board text NOT NULL,
    serial bigint UNIQUE,
    firmware text NOT NULL,
    image_sha256 text,
    started_at timestamptz NOT NULL,
    ended_at timestamptz,
    outcome text,
    exit_code integer,
    detail jsonb,
    station_started timestamptz NOT NULL,
    sequence bigint NOT NULL,
    UNIQUE (station, host, station_started, sequence),
    CHECK ((outcome IS NULL) = (ended_at IS NULL))))sql";

// What a database administrator reads of the table in the database itself.
constexpr const char* kComments[] = {
    "COMMENT ON TABLE vondrel.boards IS 'One row per board that a station of the line handled: inserted "
    "before the board is touched, its outcome added after it.'",
    "COMMENT ON COLUMN vondrel.boards.board IS 'The board''s USB port path at the station.'",
    "COMMENT ON COLUMN vondrel.boards.serial IS 'The serial number written on the board; null where none "
    "was. While the row has no outcome: the number the board was given.'",
    "COMMENT ON COLUMN vondrel.boards.image_sha256 IS 'SHA-256 of the written sectors as the file gives "
    "them, with the serial number''s bytes blank; null when the board''s sectors were never known.'",
    "COMMENT ON COLUMN vondrel.boards.outcome IS 'done, failed, refused, verify-mismatch, unavailable, "
    "interrupted or unknown; null while the board is under way, or when its station ended before its "
    "outcome was recorded (reported as unknown).'",
    "COMMENT ON COLUMN vondrel.boards.detail IS 'The board''s result as the station reports it (JSON).'",
    "COMMENT ON COLUMN vondrel.boards.sequence IS 'The board''s place among the boards of its station''s "
    "run, from 1.'",
};

// What the database holds of a line.
struct Found {
    bool schema = false;
    bool sequence = false;
    bool boards = false;
};

Found findLine(Connection& connection) {
    const Rows rows = connection.run(
        "SELECT to_regnamespace('vondrel') IS NOT NULL, to_regclass('vondrel.serial_numbers') IS NOT NULL, "
        "to_regclass('vondrel.boards') IS NOT NULL");
    return {rows.truth(0, 0), rows.truth(0, 1), rows.truth(0, 2)};
}

LineError notALine(const Connection& connection, const Found& found) {
    if (!found.schema) {
        return LineError(LineFault::NotSetUp,
                         "the database " + connection.name() +
                             " holds no line (it has no schema vondrel): `vondrel-cli line init " +
                             connection.name() + "` sets one up");
    }
    return LineError(
        LineFault::NotSetUp,
        "the schema vondrel in the database " + connection.name() + " is not a line's: it lacks " +
            (found.sequence ? "the table vondrel.boards" : "the sequence vondrel.serial_numbers") +
            ". Rename or drop that schema, or use another database");
}

void createLine(Connection& connection, NumberRange range) {
    connection.run("CREATE SCHEMA vondrel");
    // DDL takes no parameters: the two numbers are the program's own integers, checked by the caller,
    // written in decimal; no text from outside goes into the statement. PostgreSQL wants MINVALUE below
    // MAXVALUE, which a line of one number would not have: the sequence starts at the first number and
    // never goes below it, so MINVALUE is one less, and the line's first number is the sequence's start.
    connection.run("CREATE SEQUENCE vondrel.serial_numbers AS bigint MINVALUE " +
                   std::to_string(range.first - 1) + " MAXVALUE " + std::to_string(range.last) +
                   " START WITH " + std::to_string(range.first) + " NO CYCLE");
    connection.run(kCreateBoards);
    connection.run("CREATE INDEX boards_started_at ON vondrel.boards (started_at)");
    for (const char* comment : kComments) {
        connection.run(comment);
    }
}

}  // namespace

SetUpResult setUpLine(Connection& connection, NumberRange range) {
    return connection.inTransaction([&] {
        connection.run("SELECT pg_advisory_xact_lock($1)", {numberParameter(kSetUpLock)});
        if (findLine(connection).schema) {
            return SetUpResult{false, lineNumbers(connection)};
        }
        createLine(connection, range);
        return SetUpResult{true, lineNumbers(connection)};
    });
}

LineNumbers lineNumbers(Connection& connection) {
    const Found found = findLine(connection);
    if (!found.sequence || !found.boards) {
        throw notALine(connection, found);
    }
    // pg_sequence_last_value is null until the sequence gives its first number, and asks for the
    // privilege that taking one needs (USAGE), where reading the sequence itself would ask for SELECT.
    const Rows rows = connection.run(
        "SELECT seqstart, seqmax, pg_sequence_last_value(seqrelid) FROM pg_catalog.pg_sequence WHERE "
        "seqrelid = to_regclass('vondrel.serial_numbers')");
    LineNumbers numbers{{rows.number(0, 0), rows.number(0, 1)}, std::nullopt};
    if (rows.isNull(0, 2)) {
        numbers.next = numbers.range.first;
    } else if (const std::int64_t last = rows.number(0, 2); last < numbers.range.last) {
        numbers.next = last + 1;
    }
    return numbers;
}

std::int64_t takeSerialNumber(Connection& connection) {
    try {
        return connection.run("SELECT nextval('vondrel.serial_numbers')").number(0, 0);
    } catch (const LineError& error) {
        if (error.sqlState() == kUndefinedTable) {
            throw notALine(connection, findLine(connection));
        }
        if (error.sqlState() != kSequenceLimitExceeded) {
            throw;
        }
        const LineNumbers numbers = lineNumbers(connection);
        throw LineError(LineFault::NumbersUsedUp,
                        "the line's serial numbers are used up: " + std::to_string(numbers.range.first) +
                            " to " + std::to_string(numbers.range.last) +
                            " have all been given. To go on, the database's owner raises the last one: "
                            "ALTER SEQUENCE vondrel.serial_numbers MAXVALUE NEW_LAST",
                        error.sqlState());
    }
}

}  // namespace line
