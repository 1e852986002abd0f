// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "line/LineAddress.h"

struct pg_conn;
struct pg_result;

namespace line {

// A statement's parameter as text in the server's input form; nothing stands for NULL.
using Parameter = std::optional<std::string>;

// The rows that a statement returned.
class Rows {
  public:
    explicit Rows(pg_result* result);

    int count() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    std::int64_t number(int row, int column) const;
    bool truth(int row, int column) const;

  private:
    std::shared_ptr<pg_result> result_;
};

// One connection to a line's database through libpq. Every statement goes with its values as
// parameters, apart from the statement's text, so that no value can change what a statement does.
// Statements may come from several threads: one runs at a time.
class Connection {
  public:
    // Connects. The password comes from where libpq finds it (~/.pgpass, PGPASSFILE, PGPASSWORD).
    // Throws LineError: Unreachable, or LoginRefused when the server wanted a password that was not
    // found or refused the login.
    explicit Connection(const LineAddress& address);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement ($1, $2, ... stand for the parameters). Throws LineError: Unreachable when the
    // connection is lost, Statement (with the server's SQLSTATE) when the server refuses it.
    Rows run(const std::string& statement, const std::vector<Parameter>& parameters = {});

    // Runs `work` in one transaction, which is committed when work returns and rolled back when it
    // throws. No statement of another thread runs in between.
    template <typename Work>
    auto inTransaction(Work work) {
        const std::lock_guard lock(mutex_);
        run("BEGIN");
        try {
            auto result = work();
            run("COMMIT");
            return result;
        } catch (...) {
            rollBack();
            throw;
        }
    }

    // The database as the user named it, for messages.
    const std::string& name() const { return name_; }

  private:
    void rollBack() noexcept;

    std::string name_;
    pg_conn* connection_ = nullptr;
    std::recursive_mutex mutex_;
};

// A whole number as a statement's parameter.
Parameter numberParameter(std::int64_t number);

}  // namespace line
