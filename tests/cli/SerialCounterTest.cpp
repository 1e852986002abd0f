// SPDX-License-Identifier: MIT
// The serial number file: numbers taken by several takers at once are never the same, whatever name each
// gives the file; a taker that finds the file locked says so and stops waiting when asked; a file that
// cannot give a number is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "FileLock.h"
#include "SerialCounter.h"
#include "support/Files.h"

namespace {

using cli::SerialCounter;
using cli::SerialCounterError;
using cli::SerialNumber;

const SerialNumber kBe32 = *SerialNumber::parse("0xE100:be32");

TEST(SerialCounter, TakersAtOnceNeverGetTheSameNumber) {
    support::TemporaryFolder folder;
    const std::string path = folder.file("serial.txt");
    support::writeFile(path, "100\n");
    constexpr int kTakers = 4;
    constexpr int kTakesEach = 20;
    std::mutex mutex;
    std::multiset<std::uint64_t> taken;
    {
        std::vector<std::jthread> takers;
        for (int t = 0; t < kTakers; ++t) {
            // Each with a counter of its own, as a station in another process has: the lock on the file,
            // not this process, keeps them apart.
            takers.emplace_back([&] {
                SerialCounter counter(path);
                for (int i = 0; i < kTakesEach; ++i) {
                    const std::uint64_t number = counter.take(kBe32, {}).value();
                    const std::lock_guard lock(mutex);
                    taken.insert(number);
                }
            });
        }
    }
    ASSERT_EQ(taken.size(), std::size_t{kTakers * kTakesEach});
    EXPECT_EQ(std::set<std::uint64_t>(taken.begin(), taken.end()).size(), taken.size()) << "a number twice";
    EXPECT_EQ(*taken.begin(), 100u);
    EXPECT_EQ(*taken.rbegin(), 100u + kTakers * kTakesEach - 1);
    EXPECT_EQ(support::readFile(path), std::to_string(100 + kTakers * kTakesEach) + "\n");
}

struct Unusable {
    const char* name;
    const char* text;  // nullptr: no file
    cli::ExitCode exitCode;
    const char* said;
};

TEST(SerialCounter, AFileWithoutAUsableNumberGivesNoneAndStaysAsItWas) {
    const Unusable cases[] = {
        {"Missing", nullptr, cli::ExitCode::FileError, "Cannot open file"},
        {"Empty", "", cli::ExitCode::FileError, "does not hold a number"},
        {"Words", "one hundred\n", cli::ExitCode::FileError, "does not hold a number"},
        {"Negative", "-5\n", cli::ExitCode::FileError, "does not hold a number"},
        {"TwoNumbers", "5 6\n", cli::ExitCode::FileError, "does not hold a number"},
        {"Beyond64Bits", "18446744073709551616\n", cli::ExitCode::FileError, "does not hold a number"},
        {"TooLargeForTheLayout", "4294967296\n", cli::ExitCode::OperationFailed,
         "4294967296, does not fit be32 at E100h (at most 4294967294)"},
        {"EveryByteFFh", "4294967295\n", cli::ExitCode::OperationFailed,
         "4294967295, does not fit be32 at E100h (at most 4294967294: 4294967295 would be FFFFFFFFh, which "
         "reads as blank flash)"},
    };
    for (const Unusable& c : cases) {
        support::TemporaryFolder folder;
        const std::string path = folder.file("serial.txt");
        if (c.text != nullptr) {
            support::writeFile(path, c.text);
        }
        try {
            SerialCounter counter(path);
            counter.take(kBe32, {});
            ADD_FAILURE() << c.name << ": a number was taken";
        } catch (const SerialCounterError& error) {
            EXPECT_EQ(error.exitCode(), c.exitCode) << c.name;
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos)
                << c.name << ": " << error.what();
        }
        if (c.text != nullptr) {
            EXPECT_EQ(support::readFile(path), c.text) << c.name;
        }
    }
}

TEST(SerialCounter, TakesANumberWrittenByHandWithSpacesAndLineEnds) {
    support::TemporaryFolder folder;
    const std::string path = folder.file("serial.txt");
    support::writeFile(path, "  0042\r\n");
    SerialCounter counter(path);
    EXPECT_TRUE(counter.checkNext(kBe32, {}));
    EXPECT_EQ(counter.take(kBe32, {}), 42u);
    EXPECT_EQ(support::readFile(path), "43\n");
}

// Every name of the file means the lock of its real name: a taker through another name waits while the
// lock is held, says so once, and a stop request ends its wait with nothing taken.
TEST(SerialCounter, EveryNameOfTheFileWaitsForTheOneLock) {
    support::TemporaryFolder folder;
    const std::string path = folder.file("serial.txt");
    support::writeFile(path, "5000\n");
    std::filesystem::create_directory(folder.path() / "line");
    std::vector<std::string> names{folder.file("line/../serial.txt")};
#ifndef _WIN32
    std::filesystem::create_directory_symlink(folder.path(), folder.path() / "line" / "folder");
    std::filesystem::create_symlink(path, folder.file("link.txt"));
    names.push_back(folder.file("link.txt"));
    names.push_back(folder.file("line/folder/serial.txt"));
#endif
    const std::string lockPath = SerialCounter(path).lockPath();
    const std::optional<cli::FileLock> held = cli::FileLock::take(lockPath, {});
    for (const std::string& name : names) {
        std::stop_source stop;
        std::vector<std::string> said;
        SerialCounter counter(name, [&](const std::string& text) {
            said.push_back(text);
            stop.request_stop();
        });
        EXPECT_EQ(counter.lockPath(), lockPath) << name;
        EXPECT_EQ(counter.take(kBe32, stop.get_token()), std::nullopt) << name;
        EXPECT_EQ(said,
                  std::vector<std::string>{"waiting for the serial number file " + name + ", whose lock " +
                                           lockPath + " another station holds (Ctrl+C stops the waiting)"});
    }
    EXPECT_EQ(support::readFile(path), "5000\n");
}

// A new file at each number would take one of the names, and a station on another would give its
// numbers again.
TEST(SerialCounter, RefusesAFileWithSeveralNames) {
    support::TemporaryFolder folder;
    const std::string path = folder.file("serial.txt");
    support::writeFile(path, "5000\n");
    std::filesystem::create_hard_link(path, folder.file("other.txt"));
    try {
        SerialCounter counter(folder.file("other.txt"));
        ADD_FAILURE() << "a counter with two names was taken";
    } catch (const SerialCounterError& error) {
        EXPECT_EQ(error.exitCode(), cli::ExitCode::FileError);
        EXPECT_NE(std::string(error.what()).find("has 2 names (hard links)"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(support::readFile(path), "5000\n");
}

}  // namespace
