#include "qv8dfu/sim/DeviceFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace qv8dfu::sim {
namespace {

constexpr std::size_t kMaxText = 255;
constexpr unsigned long kMaxPollTimeoutMs = 0xFFFFFF;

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
            devices_.emplace_back();
            given_.clear();
            return;
        }
        if (devices_.empty()) {
            throw std::runtime_error("\"" + keyword + "\" comes before the first \"device\" line");
        }
        DeviceSpec& device = devices_.back();
        if (keyword == "fill") {
            fill(device, words(rest));
            return;
        }
        if (keyword == "bytes") {
            bytes(device, words(rest));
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

    static void fill(DeviceSpec& device, const std::vector<std::string>& values) {
        if (values.size() != 3) {
            throw std::runtime_error("fill needs three values: FIRST LAST BYTE");
        }
        unsigned long first = number("the first address of fill", values[0], 0xFFFF);
        unsigned long last = number("the last address of fill", values[1], 0xFFFF);
        auto byte = static_cast<std::uint8_t>(number("the byte of fill", values[2], 0xFF));
        if (last < first) {
            throw std::runtime_error("fill ends at " + values[1] + ", before it starts at " + values[0]);
        }
        device.memoryPatches.emplace_back(static_cast<std::uint16_t>(first),
                                          std::vector<std::uint8_t>(last - first + 1, byte));
    }

    static void bytes(DeviceSpec& device, const std::vector<std::string>& values) {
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
        device.memoryPatches.emplace_back(static_cast<std::uint16_t>(address), std::move(data));
    }

    std::vector<DeviceSpec>& devices_;
    std::set<std::string> given_;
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
    if (devices.empty()) {
        throw DeviceFileError(fileName + ": describes no device; start each device with a line \"device\"");
    }
    return devices;
}

std::vector<DeviceSpec> loadDeviceFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw DeviceFileError(path + ": cannot open the device file (" + std::strerror(errno) + ")");
    }
    return parseDeviceFile(file, path);
}

}  // namespace qv8dfu::sim
