// SPDX-License-Identifier: MIT
#include "SRecordInput.h"

#include <cstdint>
#include <span>
#include <vector>

#include "RecordFault.h"
#include "RecordFields.h"
#include "RecordReading.h"
#include "srec/ImageFile.h"
#include "srec/records/SRecordParser.h"
#include "srec/records/TextCharacters.h"

namespace srec::detail {

namespace {

// Header, data, count and end records: S0 is skipped; S1, S2 and S3 carry data; S5 and S6 count the
// data records before them; S7, S8 and S9 end the data, as does the end of the file.
class SRecordRules final : public RecordRules {
  public:
    explicit SRecordRules(LoadedImage& image) : image_(image) {}

    bool readRecord(std::string_view record) override {
        records::TextCharacters line(record);
        records::SRecordParser parser(line);
        const std::optional<unsigned> type = parser.type();
        if (!type || *type == records::kReservedRecordType) {
            throw notAnSRecord(record);
        }
        // The syntax of the whole line first, then what its bytes mean.
        readRecordBytes(parser, line, bytes_);
        if (bytes_.empty()) {
            throw RecordFault{"the record has no byte count",
                              "The record is cut short: make the file again."};
        }
        checkByteCount(bytes_.front(), bytes_.size() - 1);
        checkChecksum(bytes_.back(), records::checksumOf(std::span(bytes_).first(bytes_.size() - 1)));

        const std::size_t counted = bytes_.front();
        const std::optional<records::SRecordLayout> layout = records::layoutOf(*type, bytes_.front());
        // Header and data records carry bytes after their address; the others are the address alone.
        const bool carriesBytes = *type <= 3;
        if (!layout || (!carriesBytes && layout->dataBytes != 0)) {
            throw RecordFault{"an S" + std::to_string(*type) + " record cannot have the byte count " +
                                  std::to_string(counted),
                              "The file is damaged: make it again from its source."};
        }
        const std::uint32_t value = fieldValue(layout->addressBytes);
        switch (*type) {
            case 0:
                return false;
            case 1:
            case 2:
            case 3:
                storeData(value, *layout);
                return false;
            case 5:
            case 6:
                checkRecordCount(value);
                return false;
            default:
                return true;
        }
    }

    // Common tools leave the end record out when they know no start address, so the end of the file
    // also ends the data.
    std::optional<std::string> missingEndProblem() const override { return std::nullopt; }

  private:
    // A line that does not begin with S and a type digit, named by its first two characters.
    static RecordFault notAnSRecord(std::string_view record) {
        std::string problem =
            "this is not an S-record: a record begins with S and a type digit 0 to 3 or 5 to 9";
        problem += ", not with \"" + std::string(record.substr(0, 2)) + "\"";
        return {problem,
                "Check that this is an S-record file; a file of another format needs the extension of "
                "that format."};
    }

    // The big-endian number in the `length` bytes after the byte count.
    std::uint32_t fieldValue(std::size_t length) const {
        std::uint32_t value = 0;
        for (std::size_t index = 1; index <= length; ++index) {
            value = (value << 8) | bytes_[index];
        }
        return value;
    }

    void storeData(std::uint32_t address, const records::SRecordLayout& layout) {
        const auto data = std::span(bytes_).subspan(1 + layout.addressBytes, layout.dataBytes);
        checkFitsAddressSpace(address, data.size());
        image_.store(address, data);
        ++dataRecords_;
    }

    void checkRecordCount(std::uint32_t count) const {
        if (count != dataRecords_) {
            throw RecordFault{"the count record says " + std::to_string(count) + " data records, but " +
                                  std::to_string(dataRecords_) + " come before it",
                              "Records are missing or the file is damaged: make it again from its source."};
        }
    }

    LoadedImage& image_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t dataRecords_ = 0;
};

}  // namespace

void readSRecordLines(LineSource& lines, LoadedImage& image, const std::string& sourceName) {
    SRecordRules rules(image);
    readRecords(lines, rules, sourceName);
}

}  // namespace srec::detail

namespace srec {

LoadedImage readSRecordText(std::string_view text, const std::string& sourceName) {
    LoadedImage image;
    detail::LineSource lines(detail::chunksOf(text), detail::kSRecordLimits);
    detail::readSRecordLines(lines, image, sourceName);
    return image;
}

}  // namespace srec
