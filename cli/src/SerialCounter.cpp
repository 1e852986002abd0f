// SPDX-License-Identifier: MIT
#include "SerialCounter.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>

#include "FileLock.h"
#include "srec/FileError.h"
#include "srec/files/SaveWholeFile.h"

namespace cli {
namespace {

// More than any number with its line end needs: a longer file is not a counter.
constexpr std::size_t kLongestFile = 64;
constexpr std::string_view kSpace = " \t\r\n";

[[noreturn]] void fileFault(const std::string& message) {
    throw SerialCounterError(ExitCode::FileError, message);
}

std::filesystem::path nameOf(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

[[noreturn]] void cannotOpen(const std::string& path) {
    fileFault("Cannot open file " + path +
              ": the serial number file must exist and hold the first number to give, such as 1");
}

std::string readCounterFile(const std::string& path) {
    std::ifstream file(nameOf(path), std::ios::binary);
    if (!file) {
        cannotOpen(path);
    }
    std::string text(kLongestFile + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        fileFault("Cannot read file " + path);
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::uint64_t numberIn(const std::string& path, std::string_view text) {
    const std::size_t first = text.find_first_not_of(kSpace);
    const std::size_t last = text.find_last_not_of(kSpace);
    const std::string_view digits =
        first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    std::uint64_t number = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    if (text.size() > kLongestFile || digits.empty() || error != std::errc() || stop != end) {
        fileFault("The serial number file " + path +
                  " does not hold a number: it must hold the next number to give as decimal digits, "
                  "such as 1001");
    }
    return number;
}

}  // namespace

std::uint64_t SerialCounter::readNumber() const {
    return numberIn(path_, readCounterFile(path_));
}

std::uint64_t SerialCounter::peek() const {
    // Under the lock too: on Windows a reader that holds the file open would make the replacement of
    // another station's take fail.
    std::error_code unknown;
    if (!std::filesystem::exists(nameOf(path_), unknown)) {
        cannotOpen(path_);  // before a lock file is made beside a file that is not there
    }
    try {
        const FileLock lock(path_ + ".lock");
        return readNumber();
    } catch (const srec::FileError& error) {
        fileFault(error.what());
    }
}

void SerialCounter::checkFits(std::uint64_t number, const SerialNumber& layout) const {
    if (number > layout.largest()) {
        throw SerialCounterError(ExitCode::OperationFailed,
                                 "the next serial number in " + path_ + ", " + std::to_string(number) +
                                     ", does not fit " + layout.describe() + " (at most " +
                                     std::to_string(layout.largest()) +
                                     "); choose a wider format or a file with a smaller number");
    }
    if (number == std::numeric_limits<std::uint64_t>::max()) {
        throw SerialCounterError(ExitCode::OperationFailed,
                                 "the serial number file " + path_ + " holds the last number there is");
    }
}

std::uint64_t SerialCounter::take(const SerialNumber& layout) {
    try {
        const FileLock lock(path_ + ".lock");
        const std::uint64_t number = readNumber();
        checkFits(number, layout);
        srec::files::saveWholeFile(path_, std::to_string(number + 1) + "\n");
        return number;
    } catch (const srec::FileError& error) {
        fileFault(error.what());
    }
}

}  // namespace cli
