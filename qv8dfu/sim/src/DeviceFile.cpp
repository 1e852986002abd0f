// SPDX-License-Identifier: MIT
#include "qv8dfu/sim/DeviceFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <span>
#include <sstream>

namespace qv8dfu::sim {
namespace {

constexpr std::size_t kMaxText = 255;
constexpr unsigned long kMaxPollTimeoutMs = 0xFFFFFF;
// A USB bus addresses at most 127 devices, so no description of one needs more.
constexpr std::size_t kMaxDevices = 127;
// The largest device file that is read. A description is written by hand or by a test: even one that
// gives the whole 64 KB of memory of a board as "bytes" lines of 16 bytes (about 254 KB) fits four
// times over. Anything larger is not a device file, and reading it would only cost time and memory.
constexpr std::size_t kMaxDeviceFileSize = 1024 * 1024;
constexpr std::size_t kMemorySize = 0x10000;

// The memory changes of one device, merged as the lines come: a fill or bytes line costs only the
// bytes it changes, however many lines overlap, and the device ends up with at most 64 KB of patches.
class MemoryChanges {
  public:
    void set(std::size_t address, std::span<const std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<std::ptrdiff_t>(address));
        std::fill_n(changed_.begin() + static_cast<std::ptrdiff_t>(address), bytes.size(), true);
    }

    void fill(std::size_t first, std::size_t last, std::uint8_t byte) {
        std::fill(memory_.begin() + static_cast<std::ptrdiff_t>(first),
                  memory_.begin() + static_cast<std::ptrdiff_t>(last + 1), byte);
        std::fill(changed_.begin() + static_cast<std::ptrdiff_t>(first),
                  changed_.begin() + static_cast<std::ptrdiff_t>(last + 1), true);
    }

    // The changes as patches, one per run of changed addresses in address order, and forgets them.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> takePatches() {
        std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> patches;
        for (std::size_t first = 0; first < kMemorySize;) {
            if (!changed_[first]) {
                ++first;
                continue;
            }
            std::size_t end = first;
            while (end < kMemorySize && changed_[end]) {
                ++end;
            }
            patches.emplace_back(
                static_cast<std::uint16_t>(first),
                std::vector<std::uint8_t>(memory_.begin() + static_cast<std::ptrdiff_t>(first),
                                          memory_.begin() + static_cast<std::ptrdiff_t>(end)));
            first = end;
        }
        std::fill(changed_.begin(), changed_.end(), false);
        return patches;
    }

  private:
    std::vector<std::uint8_t> memory_ = std::vector<std::uint8_t>(kMemorySize);
    std::vector<bool> changed_ = std::vector<bool>(kMemorySize);
};

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) {
        result.push_back(word);
    }
    return result;
}

// Reads one line's statement into the devices; throws the fault as a plain message.
class LineParser {
  public:
    explicit LineParser(std::vector<DeviceSpec>& devices) : devices_(devices) {}

    void parse(const std::string& keyword, const std::string& rest) {
        if (keyword == "device") {
            expectNothing(keyword, rest);
            if (devices_.size() == kMaxDevices) {
                throw std::runtime_error("more than " + std::to_string(kMaxDevices) +
                                         " devices; a USB bus holds no more");
            }
            finishDevice();
            devices_.emplace_back();
            given_.clear();
            return;
        }
        if (devices_.empty()) {
            throw std::runtime_error("\"" + keyword + "\" comes before the first \"device\" line");
        }
        DeviceSpec& device = devices_.back();
        if (keyword == "fill") {
            fill(words(rest));
            return;
        }
        if (keyword == "bytes") {
            bytes(words(rest));
            return;
        }
        if (!given_.insert(keyword).second && isSetting(keyword)) {
            throw std::runtime_error("\"" + keyword + "\" is given twice for this device");
        }
        if (keyword == "product") {
            device.product = text(keyword, rest);
        } else if (keyword == "version") {
            device.version = text(keyword, rest);
        } else if (keyword == "flash-kb") {
            device.flashKb = static_cast<unsigned>(number(keyword, rest, 0xFF));
        } else if (keyword == "vendor-id") {
            device.vendorId = static_cast<std::uint16_t>(number(keyword, rest, 0xFFFF));
        } else if (keyword == "product-id") {
            device.productId = static_cast<std::uint16_t>(number(keyword, rest, 0xFFFF));
        } else if (keyword == "erase-poll-ms") {
            device.erasePollTimeoutMs = static_cast<std::uint32_t>(number(keyword, rest, kMaxPollTimeoutMs));
        } else if (keyword == "program-poll-ms") {
            device.programPollTimeoutMs =
                static_cast<std::uint32_t>(number(keyword, rest, kMaxPollTimeoutMs));
        } else {
            throw std::runtime_error(
                "unknown statement \"" + keyword +
                "\" (expected device, product, version, flash-kb, vendor-id, product-id, "
                "erase-poll-ms, program-poll-ms, fill or bytes)");
        }
    }

    // Gives the last device its memory changes; called after its last line.
    void finishDevice() {
        if (!devices_.empty()) {
            devices_.back().memoryPatches = memory_->takePatches();
        }
    }

  private:
    static bool isSetting(const std::string& keyword) {
        static const std::set<std::string> settings{
            "product", "version", "flash-kb", "vendor-id", "product-id", "erase-poll-ms", "program-poll-ms"};
        return settings.contains(keyword);
    }

    static void expectNothing(const std::string& keyword, const std::string& rest) {
        if (!rest.empty()) {
            throw std::runtime_error("\"" + keyword + "\" takes no value, but \"" + rest + "\" follows it");
        }
    }

    static std::string text(const std::string& keyword, const std::string& rest) {
        if (rest.size() > kMaxText) {
            throw std::runtime_error("the " + keyword + " string has " + std::to_string(rest.size()) +
                                     " characters; at most 255 fit the DeviceInfoBlock");
        }
        return rest;
    }

    // A decimal or 0x-hexadecimal number from 0 to maximum.
    static unsigned long number(const std::string& what, const std::string& word, unsigned long maximum) {
        bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
        const char* first = word.data() + (hex ? 2 : 0);
        const char* last = word.data() + word.size();
        unsigned long value = 0;
        auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
        if (word.empty() || error != std::errc() || end != last || value > maximum) {
            // Addresses read best in hexadecimal, sizes and times in decimal.
            std::string range = maximum == 0xFFFF ? "0xFFFF" : std::to_string(maximum);
            throw std::runtime_error(what + " needs a number from 0 to " + range + ", not \"" + word + "\"");
        }
        return value;
    }

    void fill(const std::vector<std::string>& values) {
        if (values.size() != 3) {
            throw std::runtime_error("fill needs three values: FIRST LAST BYTE");
        }
        unsigned long first = number("the first address of fill", values[0], 0xFFFF);
        unsigned long last = number("the last address of fill", values[1], 0xFFFF);
        auto byte = static_cast<std::uint8_t>(number("the byte of fill", values[2], 0xFF));
        if (last < first) {
            throw std::runtime_error("fill ends at " + values[1] + ", before it starts at " + values[0]);
        }
        memory_->fill(first, last, byte);
    }

    void bytes(const std::vector<std::string>& values) {
        if (values.size() < 2) {
            throw std::runtime_error("bytes needs an address and at least one byte");
        }
        unsigned long address = number("the address of bytes", values[0], 0xFFFF);
        std::vector<std::uint8_t> data;
        for (std::size_t i = 1; i < values.size(); ++i) {
            const std::string& word = values[i];
            unsigned value = 0;
            auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
            if (word.size() != 2 || error != std::errc() || end != word.data() + word.size()) {
                throw std::runtime_error("\"" + word + "\" is not a byte of two hexadecimal digits");
            }
            data.push_back(static_cast<std::uint8_t>(value));
        }
        if (address + data.size() - 1 > 0xFFFF) {
            throw std::runtime_error("bytes run past 0xFFFF");
        }
        memory_->set(address, data);
    }

    std::vector<DeviceSpec>& devices_;
    std::set<std::string> given_;
    std::unique_ptr<MemoryChanges> memory_ = std::make_unique<MemoryChanges>();
};

}  // namespace

std::vector<DeviceSpec> parseDeviceFile(std::istream& input, const std::string& fileName) {
    std::vector<DeviceSpec> devices;
    LineParser parser(devices);
    std::string line;
    for (unsigned number = 1; std::getline(input, line); ++number) {
        std::string statement = trim(line);
        if (statement.empty() || statement.front() == '#') {
            continue;
        }
        std::size_t keywordEnd = statement.find_first_of(" \t");
        std::string keyword = statement.substr(0, keywordEnd);
        std::string rest =
            keywordEnd == std::string::npos ? std::string() : trim(statement.substr(keywordEnd));
        try {
            parser.parse(keyword, rest);
        } catch (const std::runtime_error& fault) {
            throw DeviceFileError(fileName + ":" + std::to_string(number) + ": " + fault.what());
        }
    }
    parser.finishDevice();
    if (devices.empty()) {
        throw DeviceFileError(fileName + ": describes no device; start each device with a line \"device\"");
    }
    return devices;
}

std::vector<DeviceSpec> loadDeviceFile(const std::string& path) {
    // The name is UTF-8 on every system; the standard library would read it in Windows' ANSI code page.
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    // Looked at before it is opened, so that a FIFO is refused instead of waiting for a writer.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (error) {
        throw DeviceFileError(path + ": cannot open the device file (" + error.message() + ")");
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw DeviceFileError(path + ": is not a regular file; name a text file that describes the devices");
    }
    const std::string tooLarge = path + ": is larger than " + std::to_string(kMaxDeviceFileSize) +
                                 " bytes, more than a device file needs; name a text file that describes the "
                                 "devices";
    if (const std::uintmax_t size = std::filesystem::file_size(name, error);
        !error && size > kMaxDeviceFileSize) {
        throw DeviceFileError(tooLarge);
    }
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        throw DeviceFileError(path + ": cannot open the device file");
    }
    // Read up to one byte beyond the limit, which tells a file that grew since its size was taken.
    std::string text(kMaxDeviceFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        throw DeviceFileError(path + ": cannot read the device file");
    }
    const auto used = static_cast<std::size_t>(file.gcount());
    if (used > kMaxDeviceFileSize) {
        throw DeviceFileError(tooLarge);
    }
    text.resize(used);
    std::istringstream input(std::move(text));
    return parseDeviceFile(input, path);
}

}  // namespace qv8dfu::sim
