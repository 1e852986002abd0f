#include "srec/S19Reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FileAccess.h"
#include "HexText.h"

namespace srec {

namespace {

constexpr std::size_t kMaxDataBytes = 64;
// The byte count of an S1 record counts the two address bytes and the checksum besides the data.
constexpr std::size_t kCountedNonDataBytes = 3;

constexpr bool isSeparator(char character) {
    return character == ' ' || character == '\r' || character == '\n';
}

constexpr char upperCase(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

// Reads the records of one text into an image, record by record, and keeps the message of the first
// fault. The line number is the ordinal number of the record: separators do not count.
class S19Parser {
  public:
    S19Parser(FlashImage& image, std::span<const char> text) : image_(image), text_(text) {}

    // Reads up to an S9 record or the end of the text. The message of the fault that stopped it, or
    // nothing when the whole text loaded.
    std::optional<std::string> loadRecords() {
        for (;;) {
            skipSeparators();
            if (remaining() == 0) {
                return std::nullopt;
            }
            if (remaining() < 2) {
                return cutRecordMessage();
            }
            const char kind = upperCase(text_[position_]);
            const char type = upperCase(text_[position_ + 1]);
            position_ += 2;
            if (kind != 'S' || (type != '0' && type != '1' && type != '9')) {
                return lineMessage("Only S1 format is allowed in S19 file at line ");
            }
            if (type == '9') {
                return std::nullopt;
            }
            if (type == '0') {
                skipHeaderRecord();
            } else if (!loadDataRecord()) {
                return fault_;
            }
            ++line_;
        }
    }

  private:
    std::size_t remaining() const { return text_.size() - position_; }

    void skipSeparators() {
        while (remaining() != 0 && isSeparator(text_[position_])) {
            ++position_;
        }
    }

    // A header's contents are not looked at: it ends with the first separator, which it takes along.
    void skipHeaderRecord() {
        while (remaining() != 0 && !isSeparator(text_[position_++])) {
        }
    }

    // Reads the fields of an S1 record after its type and stores its data. False, with fault_ set,
    // when a field is invalid or the text ends before the last data byte.
    bool loadDataRecord() {
        const auto byteCount = readField([this] { return lineMessage("Wrong number of bytes at line "); });
        if (!byteCount) {
            return false;
        }
        if (*byteCount <= kCountedNonDataBytes || *byteCount - kCountedNonDataBytes > kMaxDataBytes) {
            fault_ = lineMessage("Wrong number of bytes (min=1, max=" + std::to_string(kMaxDataBytes) +
                                 ") at line ");
            return false;
        }
        const std::size_t dataCount = *byteCount - kCountedNonDataBytes;

        const auto high = readField([this] { return lineMessage("Wrong MSB address  at line "); });
        if (!high) {
            return false;
        }
        const auto low = readField([this] { return lineMessage("Wrong LSB address at line "); });
        if (!low) {
            return false;
        }
        const std::uint32_t address = (std::uint32_t{*high} << 8) | *low;

        // Collected first and stored only when all are valid, so a faulty record stores nothing.
        std::array<std::uint8_t, kMaxDataBytes> data{};
        for (std::size_t index = 0; index < dataCount; ++index) {
            const auto byte =
                readField([&] { return dataMessage(address + static_cast<std::uint32_t>(index)); });
            if (!byte) {
                return false;
            }
            data[index] = *byte;
        }

        // The checksum is not evaluated: its two characters, or what is left of them, are passed over.
        position_ += std::min<std::size_t>(2, remaining());

        // Bytes beyond 0xFFFF lie outside the address space: they are dropped, never wrapped.
        const std::size_t stored = std::min(dataCount, kFlashImageSize - address);
        std::copy_n(data.begin(), stored, image_.begin() + address);
        return true;
    }

    // Reads a two-character hexadecimal field. On a fault sets fault_ (to `invalidMessage()` for an
    // invalid field) and returns nothing.
    template <typename MessageFunction>
    std::optional<std::uint8_t> readField(const MessageFunction& invalidMessage) {
        if (remaining() < 2) {
            fault_ = cutRecordMessage();
            return std::nullopt;
        }
        const auto high = detail::hexDigitValue(text_[position_]);
        const auto low = detail::hexDigitValue(text_[position_ + 1]);
        position_ += 2;
        if (!high || !low) {
            fault_ = invalidMessage();
            return std::nullopt;
        }
        return static_cast<std::uint8_t>((*high << 4) | *low);
    }

    std::string lineMessage(const std::string& text) const { return text + std::to_string(line_) + "."; }

    std::string cutRecordMessage() const { return lineMessage("Unexpected end of file at line "); }

    static std::string dataMessage(std::uint32_t address) {
        std::string message = "Wrong data in S19 file at address ";
        detail::appendHex(message, address, 4);
        return message + "h.";
    }

    FlashImage& image_;
    std::span<const char> text_;
    std::size_t position_ = 0;
    unsigned line_ = 1;
    std::string fault_;
};

}  // namespace

bool loadS19(FlashImage& image, std::span<const char> text, FaultReporter& faults) {
    image.fill(0xFF);
    if (const std::optional<std::string> fault = S19Parser(image, text).loadRecords()) {
        faults.showFault(*fault);
        return false;
    }
    return true;
}

bool ReadS19File(FlashImage& image, const std::string& fileName, FaultReporter& faults) {
    const std::string text = detail::readWholeFile(fileName);
    return loadS19(image, text, faults);
}

}  // namespace srec
