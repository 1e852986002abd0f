// SPDX-License-Identifier: MIT
#include "srec/S19Reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "srec/FileError.h"
#include "srec/files/BoundedInputFile.h"
#include "srec/files/InputFileFailure.h"
#include "srec/records/HexDigits.h"
#include "srec/records/SRecordParser.h"
#include "srec/records/TextCharacters.h"

namespace srec {

namespace {

// The record types that the reader knows: S0 is skipped, S1 stored, S9 ends the data.
constexpr unsigned kHeaderType = 0;
constexpr unsigned kDataType = 1;
constexpr unsigned kEndType = 9;
constexpr std::size_t kMaxDataBytes = 64;

constexpr bool isSeparator(char character) {
    return character == ' ' || character == '\r' || character == '\n';
}

// The characters of a file, one at a time, read piece by piece only as far as the parser asks.
class FileCharacters {
  public:
    explicit FileCharacters(files::BoundedInputFile& file) : file_(file) {}

    std::optional<char> next() {
        if (!fill()) {
            return std::nullopt;
        }
        return piece_[position_++];
    }

    std::optional<char> peek() {
        if (!fill()) {
            return std::nullopt;
        }
        return piece_[position_];
    }

  private:
    static constexpr std::size_t kPieceSize = 16 * 1024;

    // True when a character is at hand; reads the next piece when the last one is used up.
    bool fill() {
        if (position_ == size_ && !ended_) {
            size_ = file_.read(piece_);
            position_ = 0;
            ended_ = size_ == 0;
        }
        return position_ < size_;
    }

    files::BoundedInputFile& file_;
    std::array<char, kPieceSize> piece_{};
    std::size_t size_ = 0;
    std::size_t position_ = 0;
    bool ended_ = false;
};

// Reads the records of one input into an image, record by record and field by field, and keeps the
// message of the first fault. It reads nothing beyond the S9 record or the fault. The line number is
// the ordinal number of the record: separators do not count.
template <typename Input>
class S19Loader {
  public:
    S19Loader(FlashImage& image, Input& input) : image_(image), input_(input) {}

    // Reads up to an S9 record or the end of the input. The message of the fault that stopped it, or
    // nothing when the whole input loaded.
    std::optional<std::string> loadRecords() {
        for (;;) {
            if (!skipSeparators()) {
                return std::nullopt;
            }
            records::SRecordParser<Input> record(input_);
            const std::optional<unsigned> type = record.type();
            if (!type) {
                return record.fault().kind == records::FieldFault::Kind::TextEnds ? cutRecordMessage()
                                                                                  : recordTypeMessage();
            }
            switch (*type) {
                case kEndType:
                    return std::nullopt;
                case kHeaderType:
                    skipHeaderRecord();
                    break;
                case kDataType:
                    if (!loadDataRecord(record)) {
                        return fault_;
                    }
                    break;
                default:
                    return recordTypeMessage();
            }
            ++line_;
        }
    }

  private:
    // Passes over the separators before a record. False when the input ends first.
    bool skipSeparators() {
        std::optional<char> character = input_.peek();
        while (character && isSeparator(*character)) {
            input_.next();
            character = input_.peek();
        }
        return character.has_value();
    }

    // A header's contents are not looked at: it ends with the first separator, which it takes along.
    void skipHeaderRecord() {
        for (std::optional<char> character = input_.next(); character && !isSeparator(*character);
             character = input_.next()) {
        }
    }

    // Reads the fields of an S1 record after its type and stores its data. False, with fault_ set,
    // when a field is invalid or the input ends before the last data byte.
    bool loadDataRecord(records::SRecordParser<Input>& record) {
        const auto byteCount =
            readField(record, [this] { return lineMessage("Wrong number of bytes at line "); });
        if (!byteCount) {
            return false;
        }
        const std::optional<records::SRecordLayout> layout = records::layoutOf(kDataType, *byteCount);
        if (!layout || layout->dataBytes < 1 || layout->dataBytes > kMaxDataBytes) {
            fault_ = lineMessage("Wrong number of bytes (min=1, max=" + std::to_string(kMaxDataBytes) +
                                 ") at line ");
            return false;
        }

        const auto high = readField(record, [this] { return lineMessage("Wrong MSB address  at line "); });
        if (!high) {
            return false;
        }
        const auto low = readField(record, [this] { return lineMessage("Wrong LSB address at line "); });
        if (!low) {
            return false;
        }
        const std::uint32_t address = (std::uint32_t{*high} << 8) | *low;

        // Collected first and stored only when all are valid, so a faulty record stores nothing.
        std::array<std::uint8_t, kMaxDataBytes> data{};
        for (std::size_t index = 0; index < layout->dataBytes; ++index) {
            const auto byte =
                readField(record, [&] { return dataMessage(address + static_cast<std::uint32_t>(index)); });
            if (!byte) {
                return false;
            }
            data[index] = *byte;
        }

        // The checksum is not evaluated: its two characters, or what is left of them, are passed over.
        record.passOverField();

        // Bytes beyond 0xFFFF lie outside the address space: they are dropped, never wrapped.
        const std::size_t stored = std::min(layout->dataBytes, kFlashImageSize - address);
        std::copy_n(data.begin(), stored, image_.begin() + address);
        return true;
    }

    // Reads a byte field. On a fault sets fault_ (to `invalidMessage()` for an invalid field, to the cut
    // record message when the input ends inside it) and returns nothing.
    template <typename MessageFunction>
    std::optional<std::uint8_t> readField(records::SRecordParser<Input>& record,
                                          const MessageFunction& invalidMessage) {
        const std::optional<std::uint8_t> value = record.byte();
        if (!value) {
            fault_ = record.fault().kind == records::FieldFault::Kind::TextEnds ? cutRecordMessage()
                                                                                : invalidMessage();
        }
        return value;
    }

    std::string lineMessage(const std::string& text) const { return text + std::to_string(line_) + "."; }

    std::string recordTypeMessage() const {
        return lineMessage("Only S1 format is allowed in S19 file at line ");
    }

    std::string cutRecordMessage() const { return lineMessage("Unexpected end of file at line "); }

    static std::string dataMessage(std::uint32_t address) {
        std::string message = "Wrong data in S19 file at address ";
        records::appendHex(message, address, 4);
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
    return S19Loader<Input>(image, input).loadRecords();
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
    records::TextCharacters input(std::string_view(text.data(), text.size()));
    return reportOutcome(loadInput(image, input), faults);
}

bool ReadS19File(FlashImage& image, const std::string& fileName, FaultReporter& faults) {
    try {
        files::BoundedInputFile file(fileName, kMaxS19FileSize);
        FileCharacters input(file);
        return reportOutcome(loadInput(image, input), faults);
    } catch (const files::InputFileFailure& failure) {
        switch (failure.reason()) {
            case files::InputFileFailure::Reason::TooLarge:
                // Only what the load needed was read: a file whose data had not ended within the bound.
                return reportOutcome(tooLargeMessage(fileName), faults);
            case files::InputFileFailure::Reason::CannotRead:
                throw FileError("Cannot read file " + fileName + ": " + failure.systemError().message());
            case files::InputFileFailure::Reason::CannotOpen:
            case files::InputFileFailure::Reason::Folder:
                break;
        }
        throw FileError("Cannot open file " + fileName);
    }
}

}  // namespace srec
