// SPDX-License-Identifier: MIT
#include "line/Connection.h"

#include <libpq-fe.h>

#include <charconv>

#include "line/LineError.h"

namespace line {
namespace {

std::string trimmed(const char* text) {
    std::string line = text != nullptr ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// Where the password goes, as the end of a message about a login.
constexpr const char* kPasswordPlaces =
    "~/.pgpass (or the file that PGPASSFILE names: a line HOST:PORT:DATABASE:USER:PASSWORD, readable by "
    "you alone) or PGPASSWORD";

LineError connectFailure(pg_conn* connection, const std::string& name) {
    const std::string reason = trimmed(PQerrorMessage(connection));
    if (PQconnectionNeedsPassword(connection) != 0) {
        return LineError(LineFault::LoginRefused, "the line's database " + name +
                                                      " asks for a password, and none was found: put it "
                                                      "into " +
                                                      kPasswordPlaces + " (" + reason + ")");
    }
    if (PQconnectionUsedPassword(connection) != 0) {
        return LineError(LineFault::LoginRefused,
                         "the line's database " + name + " refused the login: " + reason +
                             ". Check the user, and the password in " + kPasswordPlaces);
    }
    return LineError(LineFault::Unreachable,
                     "cannot connect to the line's database " + name + ": " + reason +
                         ". Check that its server runs and can be reached from here, and that the address "
                         "names its host, port, database and user");
}

// libpq prints the server's notices on standard error by default; the program says what matters itself.
void ignoreNotice(void*, const PGresult*) {}

}  // namespace

Rows::Rows(pg_result* result) : result_(result, &PQclear) {}

int Rows::count() const {
    return PQntuples(result_.get());
}

bool Rows::isNull(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::string Rows::text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::int64_t Rows::number(int row, int column) const {
    const std::string value = text(row, column);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) {
        throw LineError(LineFault::Statement, "the line's database gave '" + value + "' for a number");
    }
    return number;
}

bool Rows::truth(int row, int column) const {
    return text(row, column) == "t";
}

Connection::Connection(const LineAddress& address) : name_(address.text()) {
    // Given before the address, so that the address may set them otherwise: a server that does not
    // answer ends the attempt after 10 s, and a connection whose peer went silent (a network gone) fails
    // within about 25 s instead of the minutes TCP would wait, so that a station never hangs on it. Given
    // after it: the program's texts are UTF-8.
    const char* const keywords[] = {"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                                    "keepalives_count", "tcp_user_timeout", "fallback_application_name",
                                    "dbname",           "client_encoding",  nullptr};
    const char* const values[] = {"10",          "10",          "5",    "3",    "10000",
                                  "vondrel-cli", name_.c_str(), "UTF8", nullptr};
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (connection_ == nullptr) {
        throw LineError(LineFault::Unreachable,
                        "cannot connect to the line's database " + name_ + ": out of memory");
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        const LineError failure = connectFailure(connection_, name_);
        PQfinish(connection_);
        throw failure;
    }
    PQsetNoticeReceiver(connection_, &ignoreNotice, nullptr);
}

Connection::~Connection() {
    PQfinish(connection_);
}

Rows Connection::run(const std::string& statement, const std::vector<Parameter>& parameters) {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const Parameter& parameter : parameters) {
        values.push_back(parameter ? parameter->c_str() : nullptr);
    }
    const std::lock_guard lock(mutex_);
    PGresult* result = PQexecParams(connection_, statement.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    // No result at all (out of memory, the connection gone) counts as a fatal error.
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return Rows(result);
    }
    const std::string sqlState = trimmed(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    std::string reason = trimmed(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    PQclear(result);
    if (reason.empty()) {
        reason = trimmed(PQerrorMessage(connection_));
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        throw LineError(LineFault::Unreachable, "lost the connection to the line's database " + name_ + ": " +
                                                    reason +
                                                    ". Check that its server runs and can be reached "
                                                    "from here");
    }
    throw LineError(LineFault::Statement, "the line's database " + name_ + " refused a statement: " + reason,
                    sqlState);
}

void Connection::rollBack() noexcept {
    PQclear(PQexec(connection_, "ROLLBACK"));
}

Parameter numberParameter(std::int64_t number) {
    return std::to_string(number);
}

}  // namespace line
