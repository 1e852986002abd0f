// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace linetest {

// A PostgreSQL server of the test's own, made with initdb in a fresh folder and listening on a Unix
// socket in that folder only. Its one user logs in with a password (SCRAM) made at random for the run,
// which the password file beside it holds; PGPASSFILE names that file in this process and so in the
// programs it starts. As root, the server runs as the postgres user (PostgreSQL refuses to run as root).
// The server is stopped and its folder removed when the object goes.
class PostgresServer {
  public:
    struct Settings {
        // A server that flushes what it commits to disk, as a line's server does. Tests do without.
        bool durable = false;
    };

    explicit PostgresServer(Settings settings);
    PostgresServer() : PostgresServer(Settings{}) {}
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    void stop();
    void start();

    // Makes a new, empty database; its name.
    std::string createDatabase();
    // The libpq connection string of a database, without the password.
    std::string address(const std::string& database) const;
    // The same as a postgresql:// URL.
    std::string url(const std::string& database) const;
    // An address of this server where nothing listens.
    std::string unreachableAddress() const;

    const std::string& user() const { return user_; }
    const std::filesystem::path& passwordFile() const { return passwordFile_; }
    // A password file with a password that the server does not take.
    std::filesystem::path wrongPasswordFile() const;

  private:
    // Runs a program of the server's as the server's user; throws when it fails, with its output.
    void runServerProgram(const std::string& program, const std::vector<std::string>& arguments) const;

    Settings settings_;
    std::filesystem::path folder_;
    std::filesystem::path passwordFile_;
    std::string user_ = "vondrel_test";
    std::string password_;
    int databases_ = 0;
    bool running_ = false;
};

}  // namespace linetest
