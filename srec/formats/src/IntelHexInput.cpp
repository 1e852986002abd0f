// SPDX-License-Identifier: MIT
#include "IntelHexInput.h"

#include <cstdint>
#include <numeric>
#include <vector>

#include "RecordFault.h"
#include "RecordFields.h"
#include "RecordReading.h"
#include "srec/ImageFile.h"
#include "srec/records/HexDigits.h"
#include "srec/records/TextCharacters.h"

namespace srec::detail {

namespace {

// These are the values of a record's type byte. 00 stores data, 01 ends the file, 02 and 04 set
// the base address, and 03 and 05 are checked and then ignored.
enum RecordType : std::uint8_t {
    kData = 0x00,
    kEndOfFile = 0x01,
    kExtendedSegmentAddress = 0x02,
    kStartSegmentAddress = 0x03,
    kExtendedLinearAddress = 0x04,
    kStartLinearAddress = 0x05,
};

// The bytes of a record around its data: byte count, two address bytes, type, and the checksum.
constexpr std::size_t kFrameBytes = 5;
// The data follows the byte count, the two address bytes and the type, so it starts at bytes_[4].
constexpr std::size_t kDataOffset = 4;

// Data records at 16-bit offsets from a base address that the two extended address records set; the
// start address records are read and not used, as a flash image has no start address.
class IntelHexRules final : public RecordRules {
  public:
    explicit IntelHexRules(LoadedImage& image) : image_(image) {}

    // Returns true only for the end-of-file record, the end record at which reading stops. Every
    // other accepted record returns false.
    bool readRecord(std::string_view record) override {
        if (record.front() != ':') {
            throw RecordFault{"this is not an Intel HEX record: a record begins with ':'",
                              "Check that this is an Intel HEX file; a file of another format needs the "
                              "extension of that format."};
        }
        records::TextCharacters line(record);
        line.next();  // the colon
        records::FieldReader fields(line);
        // bytes_ is reused from one record to the next. After the colon it holds every byte of the
        // record, checksum included.
        readRecordBytes(fields, line, bytes_);
        if (bytes_.size() < kFrameBytes) {
            throw RecordFault{"the record is shorter than a byte count, an address, a type and a checksum",
                              "The record is cut short: make the file again from its source."};
        }
        // For example, ":0300300002337A1E" gives 8 bytes. Taking away the 5 framing bytes leaves
        // 3, which matches its count byte 03.
        const std::size_t dataLength = bytes_.front();
        checkByteCount(dataLength, bytes_.size() - kFrameBytes);
        // The checksum is the low byte of the negated sum of all the other bytes. In the example,
        // 03+00+30+00+02+33+7A is E2h, and -E2h gives 1Eh, which matches.
        const auto sum = std::accumulate(bytes_.begin(), bytes_.end() - 1, 0u);
        checkChecksum(bytes_.back(), static_cast<std::uint8_t>(-sum));

        // The offset is stored high byte first: 00 30 gives 0x0030.
        const std::uint32_t offset = (std::uint32_t{bytes_[1]} << 8) | bytes_[2];
        const std::uint8_t type = bytes_[3];
        switch (type) {
            case kData:
                // The sum is widened first so that a high base_ plus the offset is checked as it
                // is, before store, which relies on the data fitting below 0x10000.
                checkFitsAddressSpace(std::uint64_t{base_} + offset, dataLength);
                image_.store(base_ + offset, std::span(bytes_).subspan(kDataOffset, dataLength));
                return false;
            case kEndOfFile:
                checkDataLength(type, dataLength, 0);
                return true;
            case kExtendedSegmentAddress:
                checkDataLength(type, dataLength, 2);
                // A segment base is the word times 16: data 0800 gives a base of 0x8000.
                base_ = dataWord() << 4;
                return false;
            case kExtendedLinearAddress:
                checkDataLength(type, dataLength, 2);
                // A linear base is the word times 65536, so any word but 0000 moves all later data
                // out of the 64 KB space.
                base_ = dataWord() << 16;
                return false;
            // The length is still checked, so a malformed start record fails even though its value
            // is never used.
            case kStartSegmentAddress:
            case kStartLinearAddress:
                checkDataLength(type, dataLength, 4);
                return false;
            default:
                std::string typeText;
                records::appendHex(typeText, type, 2);
                throw RecordFault{"the record type " + typeText + " is not one of 00 to 05",
                                  "Check that this is an Intel HEX file and that it was made for a 16- or "
                                  "32-bit address space."};
        }
    }

    std::optional<std::string> missingEndProblem() const override {
        return "the file ends without an end-of-file record (:00000001FF)";
    }

  private:
    // Called only with types 1 to 5, so the "0" prefix gives two digits, as in "04".
    static void checkDataLength(std::uint8_t type, std::size_t length, std::size_t expected) {
        if (length != expected) {
            throw RecordFault{"a record of type 0" + std::to_string(type) + " must carry " +
                                  std::to_string(expected) + " data bytes, not " + std::to_string(length),
                              "The file is damaged: make it again from its source."};
        }
    }

    // The first two data bytes, high byte first.
    std::uint32_t dataWord() const {
        return (std::uint32_t{bytes_[kDataOffset]} << 8) | bytes_[kDataOffset + 1];
    }

    LoadedImage& image_;
    std::vector<std::uint8_t> bytes_;
    // base_ starts at 0, so data before any extended address record lands at its own offset. Each
    // base then holds for every record until the next one sets another.
    std::uint32_t base_ = 0;
};

}  // namespace

void readIntelHexLines(LineSource& lines, LoadedImage& image, const std::string& sourceName) {
    // A fresh set of rules for each read, so no base address carries over from another file.
    IntelHexRules rules(image);
    readRecords(lines, rules, sourceName);
}

}  // namespace srec::detail

namespace srec {

// No check is made for empty data here: a text that gives no byte returns an empty image, unlike
// loadImageFile.
LoadedImage readIntelHexText(std::string_view text, const std::string& sourceName) {
    LoadedImage image;
    detail::LineSource lines(detail::chunksOf(text), detail::kIntelHexLimits);
    detail::readIntelHexLines(lines, image, sourceName);
    return image;
}

}  // namespace srec
