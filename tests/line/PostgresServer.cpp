// SPDX-License-Identifier: MIT
#include "PostgresServer.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <stdexcept>

#include "ChildProcess.h"
#include "line/Connection.h"

namespace linetest {
namespace {

// The server's own folder holds its socket, whose whole name must stay within the 107 bytes of a Unix
// socket's address: a short folder in /tmp, not the build's (deep) temporary folder, which the postgres
// user may not even reach.
constexpr const char* kFolderPattern = "/tmp/vondrel-pg-XXXXXX";
constexpr int kPort = 5432;

std::string randomPassword() {
    std::random_device device;
    std::ostringstream text;
    for (int i = 0; i < 4; ++i) {
        text << std::hex << std::setw(8) << std::setfill('0') << device();
    }
    return text.str();
}

void writePrivateFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// PostgreSQL runs as root's stand-in, the postgres user that its package makes.
const passwd* serverUser() {
    if (::geteuid() != 0) {
        return nullptr;
    }
    const passwd* user = ::getpwnam("postgres");
    if (user == nullptr) {
        throw std::runtime_error(
            "PostgreSQL refuses to run as root, and there is no postgres user to run it");
    }
    return user;
}

void giveToServerUser(const std::filesystem::path& path) {
    if (const passwd* user = serverUser();
        user != nullptr && ::chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) {
        throw std::runtime_error("cannot give " + path.string() + " to the postgres user");
    }
}

}  // namespace

PostgresServer::PostgresServer(Settings settings) : settings_(settings), password_(randomPassword()) {
    std::string folder = kFolderPattern;
    if (::mkdtemp(folder.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for the test's PostgreSQL server");
    }
    folder_ = folder;
    giveToServerUser(folder_);
    const std::filesystem::path initialPassword = folder_ / "initial-password";
    writePrivateFile(initialPassword, password_ + "\n");
    giveToServerUser(initialPassword);
    runServerProgram("initdb",
                     {"-D", (folder_ / "data").string(), "-U", user_, "--auth=scram-sha-256",
                      "--pwfile=" + initialPassword.string(), "-E", "UTF8", "--no-locale", "--no-sync"});
    std::filesystem::remove(initialPassword);
    passwordFile_ = folder_ / "pgpass";
    writePrivateFile(passwordFile_, "*:*:*:" + user_ + ":" + password_ + "\n");
    ::setenv("PGPASSFILE", passwordFile_.c_str(), 1);
    start();
}

PostgresServer::~PostgresServer() {
    try {
        stop();
    } catch (const std::exception&) {
        // The folder goes all the same; a server left running has lost its files and ends.
    }
    std::filesystem::remove_all(folder_);
}

void PostgresServer::start() {
    // Only the socket in its folder; without durability, commits are not flushed (tests throw it away).
    std::string options = "-c listen_addresses='' -k " + folder_.string() + " -p " + std::to_string(kPort);
    if (!settings_.durable) {
        options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    }
    runServerProgram("pg_ctl", {"-D", (folder_ / "data").string(), "-l", (folder_ / "server.log").string(),
                                "-o", options, "-w", "start"});
    running_ = true;
}

void PostgresServer::stop() {
    if (running_) {
        runServerProgram("pg_ctl", {"-D", (folder_ / "data").string(), "-m", "fast", "-w", "stop"});
        running_ = false;
    }
}

std::string PostgresServer::createDatabase() {
    const std::string name = "line_" + std::to_string(++databases_);
    line::Connection server(line::LineAddress(address("postgres")));
    // A name of the test's own making: CREATE DATABASE takes no parameters.
    server.run("CREATE DATABASE " + name);
    return name;
}

std::string PostgresServer::address(const std::string& database) const {
    return "host=" + folder_.string() + " port=" + std::to_string(kPort) + " user=" + user_ +
           " dbname=" + database;
}

std::string PostgresServer::url(const std::string& database) const {
    // A socket's folder as the host, its slashes escaped.
    std::string host;
    for (const char c : folder_.string()) {
        host += c == '/' ? std::string("%2F") : std::string(1, c);
    }
    return "postgresql://" + user_ + "@" + host + ":" + std::to_string(kPort) + "/" + database;
}

std::string PostgresServer::unreachableAddress() const {
    return "host=" + folder_.string() + " port=" + std::to_string(kPort + 1) + " user=" + user_ +
           " dbname=postgres";
}

std::filesystem::path PostgresServer::wrongPasswordFile() const {
    const std::filesystem::path path = folder_ / "wrong-pgpass";
    writePrivateFile(path, "*:*:*:" + user_ + ":not-" + password_ + "\n");
    return path;
}

void PostgresServer::runServerProgram(const std::string& program,
                                      const std::vector<std::string>& arguments) const {
    std::vector<std::string> command;
    if (serverUser() != nullptr) {
        command = {VONDREL_RUNUSER, "-u", "postgres", "--"};
    }
    command.push_back(std::string(VONDREL_POSTGRES_BIN) + "/" + program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The server's programs run without the emulated USB bus of a test that has one.
    cliprogram::ChildProcess child({command, {"LD_PRELOAD=", "UMOCKDEV_DIR="}, folder_.string(), {}, {}});
    const int status = child.wait();
    if (!cliprogram::exitedWith(status, 0)) {
        throw std::runtime_error(program + " " + cliprogram::describeStatus(status) + ": " +
                                 child.errorText());
    }
}

}  // namespace linetest
