#include "ImageFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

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

// S-record files through the window's reader: S0 skipped, S1 data, S9 end. The reader fills the image
// with 0xFF and keeps no address map, so a byte counts as given when it is not 0xFF: an erased byte in
// the file is not told apart from a byte the file leaves out, which changes neither what is programmed
// (blank blocks are skipped) nor what is verified (both must read 0xFF).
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
    for (std::size_t address = 0; address < image.bytes.size(); ++address) {
        image.given[address] = image.bytes[address] != 0xFF;
    }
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
