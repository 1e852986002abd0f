// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

namespace line {

// What went wrong with a line's database, as far as a program acts on it differently.
enum class LineFault {
    BadAddress,     // the URL or connection string does not parse, or carries a password
    Unreachable,    // no connection to the server, or the connection was lost
    LoginRefused,   // the server asked for a password that was not found, or refused the login
    NotSetUp,       // the database holds no line (line init has not run there)
    NumbersUsedUp,  // the line's sequence has given its last number
    BadTime,        // a time that the server cannot read
    Statement,      // the server refused a statement for another reason (privileges, a broken line)
};

// A failure of the line's database. The message is the whole text for the user: what happened, and
// what to do about it.
class LineError : public std::runtime_error {
  public:
    LineError(LineFault fault, const std::string& message, std::string sqlState = {})
        : std::runtime_error(message), fault_(fault), sqlState_(std::move(sqlState)) {}

    LineFault fault() const { return fault_; }
    // The server's five-character code of the error (SQLSTATE), empty when the server gave none.
    const std::string& sqlState() const { return sqlState_; }

  private:
    LineFault fault_;
    std::string sqlState_;
};

}  // namespace line
