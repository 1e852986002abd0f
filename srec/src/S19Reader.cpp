// SPDX-License-Identifier: MIT
#include "srec/S19Reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ChunkedFileReader.h"
#include "HexPairs.h"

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

// The characters of a text held in memory, one at a time.
class TextInput {
  public:
    explicit TextInput(std::span<const char> text) : text_(text) {}

    // The next character, or nothing at the end of the text.
    std::optional<char> next() {
        if (position_ == text_.size()) {
            return std::nullopt;
        }
        return text_[position_++];
    }

  private:
    std::span<const char> text_;
    std::size_t position_ = 0;
};

// The characters of a file, one at a time, read piece by piece only as far as the parser asks. Ends
// after `limit` characters: what lies beyond is not handed out, and exceededLimit() tells that the parser
// asked for a character beyond the limit of a file that went on.
class FileInput {
  public:
    FileInput(detail::ChunkedFileReader& file, std::uint64_t limit) : file_(file), limit_(limit) {}

    std::optional<char> next() {
        if (position_ == chunk_.size() && !refill()) {
            return std::nullopt;
        }
        return chunk_[position_++];
    }

    bool exceededLimit() const { return exceededLimit_; }

  private:
    // Takes the next piece of the file, cut at the limit. False at the end of the file or the limit.
    bool refill() {
        if (!ended_) {
            const std::span<const char> piece = file_.nextChunk();
            const std::uint64_t allowed = limit_ - consumed_;
            cutAtLimit_ = piece.size() > allowed;
            chunk_ = piece.first(static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), allowed)));
            consumed_ += chunk_.size();
            position_ = 0;
            ended_ = piece.empty() || cutAtLimit_;
            if (!chunk_.empty()) {
                return true;
            }
        }
        exceededLimit_ = cutAtLimit_;
        return false;
    }

    detail::ChunkedFileReader& file_;
    std::uint64_t limit_;
    std::uint64_t consumed_ = 0;
    std::span<const char> chunk_;
    std::size_t position_ = 0;
    bool ended_ = false;
    // The last piece went on past the limit; what lay beyond was not handed out.
    bool cutAtLimit_ = false;
    bool exceededLimit_ = false;
};

// Reads the records of one input into an image, record by record and character by character, and
// keeps the message of the first fault. It reads nothing beyond the S9 record or the fault. The line
// number is the ordinal number of the record: separators do not count.
template <typename Input>
class S19Parser {
  public:
    S19Parser(FlashImage& image, Input& input) : image_(image), input_(input) {}

    // Reads up to an S9 record or the end of the input. The message of the fault that stopped it, or
    // nothing when the whole input loaded.
    std::optional<std::string> loadRecords() {
        for (;;) {
            const std::optional<char> first = nextAfterSeparators();
            if (!first) {
                return std::nullopt;
            }
            const std::optional<char> second = input_.next();
            if (!second) {
                return cutRecordMessage();
            }
            const char kind = upperCase(*first);
            const char type = upperCase(*second);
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
    // The first character that is not a separator, or nothing when the input ends first.
    std::optional<char> nextAfterSeparators() {
        std::optional<char> character = input_.next();
        while (character && isSeparator(*character)) {
            character = input_.next();
        }
        return character;
    }

    // A header's contents are not looked at: it ends with the first separator, which it takes along.
    void skipHeaderRecord() {
        for (std::optional<char> character = input_.next(); character && !isSeparator(*character);
             character = input_.next()) {
        }
    }

    // Reads the fields of an S1 record after its type and stores its data. False, with fault_ set,
    // when a field is invalid or the input ends before the last data byte.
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
        if (input_.next()) {
            input_.next();
        }

        // Bytes beyond 0xFFFF lie outside the address space: they are dropped, never wrapped.
        const std::size_t stored = std::min(dataCount, kFlashImageSize - address);
        std::copy_n(data.begin(), stored, image_.begin() + address);
        return true;
    }

    // Reads a two-character hexadecimal field. On a fault sets fault_ (to `invalidMessage()` for an
    // invalid field, to the cut record message when the input ends inside it) and returns nothing.
    template <typename MessageFunction>
    std::optional<std::uint8_t> readField(const MessageFunction& invalidMessage) {
        const std::optional<char> highDigit = input_.next();
        const std::optional<char> lowDigit = highDigit ? input_.next() : std::nullopt;
        if (!lowDigit) {
            fault_ = cutRecordMessage();
            return std::nullopt;
        }
        const std::optional<std::uint8_t> value = detail::hexPairValue(*highDigit, *lowDigit);
        if (!value) {
            fault_ = invalidMessage();
        }
        return value;
    }

    std::string lineMessage(const std::string& text) const { return text + std::to_string(line_) + "."; }

    std::string cutRecordMessage() const { return lineMessage("Unexpected end of file at line "); }

    static std::string dataMessage(std::uint32_t address) {
        std::string message = "Wrong data in S19 file at address ";
        detail::appendHex(message, address, 4);
        return message + "h.";
    }

    FlashImage& image_;
    Input& input_;
    unsigned line_ = 1;
    std::string fault_;
};

// Sets the image to 0xFF and loads the input into it. The message of the fault that stopped the load,
// or nothing.
template <typename Input>
std::optional<std::string> loadInput(FlashImage& image, Input& input) {
    image.fill(0xFF);
    return S19Parser<Input>(image, input).loadRecords();
}

bool reportOutcome(const std::optional<std::string>& fault, FaultReporter& faults) {
    if (fault) {
        faults.showFault(*fault);
        return false;
    }
    return true;
}

std::string tooLargeMessage(const std::string& fileName) {
    return "The file " + fileName + " is larger than " + std::to_string(kMaxS19FileSize) +
           " bytes, more than an S19 file of the 64 KB flash image can be. Choose the S19 file to write.";
}

}  // namespace

bool loadS19(FlashImage& image, std::span<const char> text, FaultReporter& faults) {
    TextInput input(text);
    return reportOutcome(loadInput(image, input), faults);
}

bool ReadS19File(FlashImage& image, const std::string& fileName, FaultReporter& faults) {
    detail::ChunkedFileReader file(fileName);
    if (file.knownSize().value_or(0) > kMaxS19FileSize) {
        image.fill(0xFF);
        return reportOutcome(tooLargeMessage(fileName), faults);
    }
    FileInput input(file, kMaxS19FileSize);
    std::optional<std::string> fault = loadInput(image, input);
    // The parser needed more than the limit of a file that went on: the cut, not what the parser made of
    // it, is the fault.
    if (input.exceededLimit()) {
        fault = tooLargeMessage(fileName);
    }
    return reportOutcome(fault, faults);
}

}  // namespace srec
