// SPDX-License-Identifier: MIT
#include "SerialCounter.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>

#include "RealFile.h"
#include "srec/FileError.h"
#include "srec/files/SaveWholeFile.h"

namespace cli {
namespace {

// More than any number with its line end needs: a longer file is not a counter.
constexpr std::size_t kLongestFile = 64;
// These characters are stripped from both ends of the file's text before the digits are parsed.
constexpr std::string_view kSpace = " \t\r\n";

[[noreturn]] void fileFault(const std::string& message) {
    throw SerialCounterError(ExitCode::FileError, message);
}

std::filesystem::path nameOf(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

[[noreturn]] void cannotOpen(const std::string& path, const std::error_code& reason) {
    // A missing file gets a message that tells the user to make the file with the first number in
    // it.
    if (reason == std::errc::no_such_file_or_directory) {
        fileFault("Cannot open file " + path +
                  ": the serial number file must exist and hold the first number to give, such as 1");
    }
    fileFault("Cannot open file " + path + ": " + reason.message());
}

std::string readCounterFile(const std::string& path) {
    std::ifstream file(nameOf(path), std::ios::binary);
    // Any failure to open here is reported with the missing-file message.
    if (!file) {
        cannotOpen(path, std::make_error_code(std::errc::no_such_file_or_directory));
    }
    // At most kLongestFile + 1 (65) bytes are read: 65 bytes mark the file as too long, which
    // numberIn refuses.
    std::string text(kLongestFile + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Only bad() counts as a failure: a file shorter than the buffer sets eof and fail, and that
    // is expected.
    if (file.bad()) {
        fileFault("Cannot read file " + path);
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::uint64_t numberIn(const std::string& path, std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    const std::size_t last = text.find_last_not_of(kSpace);
    // Text made only of spaces gives empty digits, which are refused below.
    const std::string_view digits =
        first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    std::uint64_t number = 0;
    const char* end = digits.data() + digits.size();
    // from_chars takes no sign and fails on overflow. `stop != end` refuses "12a" and "1 2". For
    // example, " 1001\n" becomes "1001", which gives 1001.
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    if (text.size() > kLongestFile || digits.empty() || error != std::errc() || stop != end) {
        fileFault("The serial number file " + path +
                  " does not hold a number: it must hold the next number to give as decimal digits, "
                  "such as 1001");
    }
    return number;
}

}  // namespace

SerialCounter::SerialCounter(const std::string& path, WaitingNotice onWaiting)
    : path_(path), onWaiting_(std::move(onWaiting)) {
    // The resolved path is used, so every name or symbolic link for the file leads to the same
    // lock file.
    const RealFile real = realFileOf(path_);
    if (real.error) {
        cannotOpen(path_, real.error);
    }
    checkOneName(real.names);
    // For example, the resolved path "/srv/serial" gives "/srv/serial.lock".
    lockPath_ = real.path + ".lock";
}

void SerialCounter::checkOneName(std::uint64_t names) const {
    if (names > 1) {
        fileFault("The serial number file " + path_ + " has " + std::to_string(names) +
                  " names (hard links): each number is written to a new file, which would take only one "
                  "of them, so that stations naming another would give its numbers again. Keep one "
                  "name, and give other stations that name or a symbolic link to it");
    }
}

std::optional<FileLock> SerialCounter::lock(std::stop_token stop) {
    const auto sayWaiting = [this] {
        // Once for a wait, however many of this station's boards come to it before it ends.
        if (!waitSaid_ && onWaiting_) {
            onWaiting_("waiting for the serial number file " + path_ + ", whose lock " + lockPath_ +
                       " another station holds (Ctrl+C stops the waiting)");
        }
        waitSaid_ = true;
    };
    try {
        std::optional<FileLock> taken = FileLock::take(lockPath_, {std::move(stop), sayWaiting});
        // Once the lock is taken, the notice is armed again for the next wait. A wait that was
        // stopped keeps it marked as said.
        waitSaid_ = waitSaid_ && !taken;
        return taken;
    } catch (const srec::FileError& error) {
        // Lock failures are thrown again as a SerialCounterError with ExitCode::FileError.
        fileFault(error.what());
    }
}

std::uint64_t SerialCounter::readNumber() const {
    return numberIn(path_, readCounterFile(path_));
}

void SerialCounter::checkFits(std::uint64_t number, const SerialNumber& layout) const {
    if (const std::string limit = layout.limitProblem(number); !limit.empty()) {
        throw SerialCounterError(ExitCode::OperationFailed,
                                 "the next serial number in " + path_ + ", " + std::to_string(number) +
                                     ", does not fit " + layout.describe() + " (" + limit +
                                     "); choose a wider format or a file with a smaller number");
    }
    // The largest number cannot be given: number + 1 would wrap to 0 in the file.
    if (number == std::numeric_limits<std::uint64_t>::max()) {
        throw SerialCounterError(ExitCode::OperationFailed,
                                 "the serial number file " + path_ + " holds the last number there is");
    }
}

bool SerialCounter::checkNext(const SerialNumber& layout, std::stop_token stop) {
    // takes_ makes this station's boards take turns; the file lock then keeps other stations out.
    const std::lock_guard oneAtATime(takes_);
    // Under the lock too: on Windows a reader that holds the file open would make the replacement of
    // another station's take fail.
    const std::optional<FileLock> held = lock(std::move(stop));
    // No lock means the wait was stopped through `stop`.
    if (!held) {
        return false;
    }
    // This only checks: the file is read but left unchanged.
    checkFits(readNumber(), layout);
    return true;
}

std::optional<std::uint64_t> SerialCounter::take(const SerialNumber& layout, std::stop_token stop) {
    const std::lock_guard oneAtATime(takes_);
    const std::optional<FileLock> held = lock(std::move(stop));
    if (!held) {
        return std::nullopt;
    }
    // A name added since the station started would part from the file at this take.
    checkOneName(realFileOf(path_).names);
    const std::uint64_t number = readNumber();
    checkFits(number, layout);
    try {
        // Through the name as given: a link that another user planted in a shared folder is refused.
        srec::files::replaceWholeFile(path_, std::to_string(number + 1) + "\n");
    } catch (const srec::FileError& error) {
        fileFault(error.what());
    }
    return number;
}

}  // namespace cli
