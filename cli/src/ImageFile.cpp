#include "ImageFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "srec/FileError.h"
#include "srec/S19Reader.h"

namespace cli {
namespace {

// Keeps the reader's first fault, instead of showing it in a window.
class KeepFault final : public srec::FaultReporter {
  public:
    void showFault(const std::string& message) override { message_ = message; }
    const std::string& message() const { return message_; }

  private:
    std::string message_;
};

std::string lowerCaseExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The value of the two hexadecimal digits at text[position].
unsigned hexByteAt(const std::string& text, std::size_t position) {
    return static_cast<unsigned>(std::stoul(text.substr(position, 2), nullptr, 16));
}

// Marks the addresses that the S1 records of a text give, framing the records as the window's reader
// does: separators (space, CR, LF) between records, an S0 record up to the next separator, S1 records
// by their byte count, the end at S9. Only for a text that the reader has accepted.
void markGivenAddresses(const std::string& text, LoadedImage& image) {
    auto isSeparator = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    std::size_t position = 0;
    for (;;) {
        while (position < text.size() && isSeparator(text[position])) {
            ++position;
        }
        if (position + 2 > text.size() || text[position + 1] == '9') {
            return;
        }
        if (text[position + 1] == '0') {
            while (position < text.size() && !isSeparator(text[position++])) {
            }
            continue;
        }
        // S1: the byte count covers two address bytes, the data and the checksum.
        const unsigned count = hexByteAt(text, position + 2);
        const unsigned address = hexByteAt(text, position + 4) << 8 | hexByteAt(text, position + 6);
        for (unsigned offset = 0; offset + 3 < count && address + offset < image.given.size(); ++offset) {
            image.given[address + offset] = true;
        }
        position += 4 + 2 * std::size_t{count};
    }
}

// S-record files through the window's reader: S0 skipped, S1 data, S9 end.
LoadedImage loadSRecords(const std::string& path) {
    LoadedImage image;
    KeepFault fault;
    try {
        if (!srec::ReadS19File(image.bytes, path, fault)) {
            throw ImageFileError(path + ": " + fault.message());
        }
    } catch (const srec::FileError& error) {
        throw ImageFileError(error.what());
    }
    std::ifstream file(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file && !file.eof()) {
        throw ImageFileError("Cannot read file " + path);
    }
    markGivenAddresses(text, image);
    return image;
}

}  // namespace

LoadedImage loadImageFile(const ImageFileRequest& request) {
    static constexpr std::array kSRecordExtensions{".s19", ".srec", ".mot"};
    std::string extension = lowerCaseExtension(request.path);
    if (std::ranges::find(kSRecordExtensions, extension) != kSRecordExtensions.end()) {
        if (request.base) {
            throw ImageFileError(request.path + ": --base applies to raw binary files (.bin) only");
        }
        return loadSRecords(request.path);
    }
    throw ImageFileError(request.path + ": this build reads S-record files (.s19, .srec, .mot) only");
}

}  // namespace cli
