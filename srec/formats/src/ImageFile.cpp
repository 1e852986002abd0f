// SPDX-License-Identifier: MIT
#include "srec/ImageFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "IntelHexInput.h"
#include "LineSource.h"
#include "RecordFields.h"
#include "SRecordInput.h"
#include "srec/S19Writer.h"
#include "srec/files/BoundedInputFile.h"
#include "srec/files/InputFileFailure.h"

namespace srec {

namespace {

// Pairs an extension, dot included, with its format. endsWithIgnoringCase lowers only the file
// name's characters, so each text in the table must be written in lower case or it never matches.
struct Extension {
    std::string_view text;
    ImageFormat format;
};

// The S-record writer writes whole records of this many bytes and drops a shorter tail, except where
// the image ends; a range that it would cut short is refused rather than saved in part.
constexpr std::uint32_t kWriterRecordBytes = 32;
// The writer takes a 16-bit length.
constexpr std::uint32_t kLongestSavedRange = 0xFFFF;

// formatOfFileName takes the first entry that matches, but no extension here is the tail of
// another (".ihex" does not end in ".hex"), so at most one entry matches a name. The order of
// entries is also the order in which extensionsOf lists each format's extensions.
constexpr std::array<Extension, 6> kExtensions{{
    {".s19", ImageFormat::SRecord},
    {".srec", ImageFormat::SRecord},
    {".mot", ImageFormat::SRecord},
    {".hex", ImageFormat::IntelHex},
    {".ihex", ImageFormat::IntelHex},
    {".bin", ImageFormat::RawBinary},
}};

std::string_view formatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::SRecord:
            return "S-record";
        case ImageFormat::IntelHex:
            return "Intel HEX";
        case ImageFormat::RawBinary:
            return "raw binary";
    }
    // Reached only for a value outside the enumeration, which gets an empty name.
    return {};
}

// Compares `ending` with the same number of characters at the end of `text`, lowering only the
// text. For example, "IMAGE.S19" has the tail ".S19", which lowers to ".s19" and matches. A name
// that is nothing but ".s19" matches too.
bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() &&
           std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char expected, char actual) {
                          return expected == std::tolower(static_cast<unsigned char>(actual));
                      });
}

using ReadLines = void (*)(detail::LineSource&, LoadedImage&, const std::string&);

// The extensions of one format: ".s19, .srec, .mot".
std::string extensionsOf(ImageFormat format) {
    std::string text;
    for (const Extension& extension : kExtensions) {
        if (extension.format == format) {
            // The separator goes before every extension but the first. For SRecord this gives
            // ".s19, .srec, .mot".
            text += (text.empty() ? "" : ", ") + std::string(extension.text);
        }
    }
    return text;
}

// The largest file of each format that the 64 KB address space can take.
std::uint64_t boundOf(ImageFormat format) {
    switch (format) {
        case ImageFormat::SRecord:
            return detail::kSRecordLimits.fileBytes;
        case ImageFormat::IntelHex:
            return detail::kIntelHexLimits.fileBytes;
        case ImageFormat::RawBinary:
            break;
    }
    // A raw binary file gives one byte per address, so its bound is the address space itself.
    return kFlashImageSize;
}

// Reads a text format's lines from the file, chunk by chunk, up to its end record.
LoadedImage loadRecordFile(files::BoundedInputFile& file, const std::string& fileName,
                           detail::TextLimits limits, ReadLines readLines) {
    // The line source pulls chunks from the file through the lambda only as the reader asks for
    // them, so reading can stop at the end record without reading the rest. The lambda holds
    // `file` by reference and lives only during this call.
    detail::LineSource lines([&file](std::span<char> buffer) { return file.read(buffer); }, limits);
    LoadedImage image;
    readLines(lines, image, fileName);
    return image;
}

LoadedImage loadRawBinaryFile(files::BoundedInputFile& file, const std::string& fileName,
                              std::uint32_t base) {
    // The buffer is as large as the address space. The loop ends when a read gives 0 bytes, and
    // the resize then keeps only what was read, so a 100-byte file reaches placeRawBinary as 100
    // bytes.
    std::vector<char> bytes(kFlashImageSize);
    std::size_t used = 0;
    // The last read, at the bound, only shows whether a pipe or device has more than fits.
    while (const std::size_t got = file.read(std::span(bytes).subspan(used))) {
        used += got;
    }
    bytes.resize(used);
    return placeRawBinary(bytes, base, fileName);
}

// What the user is told when the file itself cannot be read as far as needed.
ImageFileError imageFileErrorOf(const files::InputFileFailure& failure, const std::string& fileName,
                                ImageFormat format) {
    // Each reason gets its own problem and remedy. CannotRead leaves the switch and takes the
    // message after it.
    switch (failure.reason()) {
        case files::InputFileFailure::Reason::CannotOpen:
            return {fileName, 0, "cannot open the file: " + failure.systemError().message(),
                    "Check the name and that you may read the file."};
        case files::InputFileFailure::Reason::Folder:
            return {fileName, 0, "this is a folder, not a file", "Name the image file itself."};
        // The bound in the message is the one the file was opened with, so the message names the
        // same limit that was enforced.
        case files::InputFileFailure::Reason::TooLarge:
            return {fileName, 0,
                    "the file is larger than any " + std::string(formatName(format)) +
                        " file for the 64 KB address space (" + std::to_string(boundOf(format)) +
                        " bytes at most)",
                    "Check that this is the right file and that its name has the right extension."};
        case files::InputFileFailure::Reason::CannotRead:
            break;
    }
    return {fileName, 0, "cannot read the file: " + failure.systemError().message(),
            "Check that the file is readable and the medium is sound."};
}

// The file is opened with its format's bound, so an oversized file fails as TooLarge before any
// record is read. Only InputFileFailure is caught and turned into an ImageFileError; errors thrown
// by the readers themselves pass through unchanged.
LoadedImage loadFormat(const std::string& fileName, ImageFormat format, const LoadOptions& options) {
    try {
        files::BoundedInputFile file(fileName, boundOf(format));
        switch (format) {
            case ImageFormat::SRecord:
                return loadRecordFile(file, fileName, detail::kSRecordLimits, detail::readSRecordLines);
            case ImageFormat::IntelHex:
                return loadRecordFile(file, fileName, detail::kIntelHexLimits, detail::readIntelHexLines);
            case ImageFormat::RawBinary:
                // Leaves the switch so that raw binary takes the path after it.
                break;
        }
        return loadRawBinaryFile(file, fileName, options.rawBinaryBase);
    } catch (const files::InputFileFailure& failure) {
        throw imageFileErrorOf(failure, fileName, format);
    }
}

}  // namespace

// Matching ignores case, so "data.HEX" gives IntelHex and "data.txt" gives nothing.
std::optional<ImageFormat> formatOfFileName(std::string_view fileName) {
    for (const Extension& extension : kExtensions) {
        if (endsWithIgnoringCase(fileName, extension.text)) {
            return extension.format;
        }
    }
    return std::nullopt;
}

std::string acceptedExtensionsText() {
    std::string text;
    // The formats are listed in a fixed order, giving ".s19, .srec, .mot (S-record); .hex, .ihex
    // (Intel HEX); .bin (raw binary)".
    for (const ImageFormat format : {ImageFormat::SRecord, ImageFormat::IntelHex, ImageFormat::RawBinary}) {
        text +=
            (text.empty() ? "" : "; ") + extensionsOf(format) + " (" + std::string(formatName(format)) + ")";
    }
    return text;
}

LoadedImage loadImageFile(const std::string& fileName, const LoadOptions& options) {
    const std::optional<ImageFormat> format = formatOfFileName(fileName);
    if (!format) {
        throw ImageFileError(fileName, 0, "the extension does not name a known file format",
                             "Name the file with one of " + acceptedExtensionsText() + ".");
    }
    LoadedImage image = loadFormat(fileName, *format, options);
    // The check is made after the whole load, so a text file whose records are all valid but carry
    // no data fails here, not while it is being read.
    if (image.givenCount() == 0) {
        throw ImageFileError(fileName, 0,
                             *format == ImageFormat::RawBinary
                                 ? "the file holds no data (it is empty)"
                                 : "the file holds no data (none of its records gives a byte)",
                             "Check that this is the right file and that it was written completely.");
    }
    return image;
}

void saveImageFile(const FlashImage& image, const std::string& fileName, AddressRange range) {
    if (formatOfFileName(fileName) != ImageFormat::SRecord) {
        throw ImageFileError(fileName, 0, "images are saved as S-records only",
                             "Name the file with one of " + extensionsOf(ImageFormat::SRecord) + ".");
    }
    // The sum is taken in 64 bits so that a huge start cannot wrap. For example, start 0xFFFFFFF0
    // with length 0x20 would give 0x10 in 32 bits; in 64 bits it gives 0x100000010 and is refused.
    const bool inAddressSpace = std::uint64_t{range.start} + range.length <= kFlashImageSize;
    if (range.length == 0 || !inAddressSpace || range.length > kLongestSavedRange) {
        throw ImageFileError(fileName, 0,
                             "cannot save " + std::to_string(range.length) + " bytes from address " +
                                 detail::addressText(range.start) +
                                 ": a saved range holds 1 to 65,535 bytes below 0x10000",
                             "Save a smaller range.");
    }
    // For example, 100 bytes from 0x1000 leave a 4-byte tail (100 % 32) and end at 0x1064, so they
    // are refused. The same 100 bytes from 0xFF9C end at the top of the address space and are
    // accepted. end() cannot wrap here because the range was checked above.
    if (range.length % kWriterRecordBytes != 0 && range.end() != kFlashImageSize) {
        throw ImageFileError(fileName, 0,
                             "cannot save " + std::to_string(range.length) + " bytes from address " +
                                 detail::addressText(range.start) + ": the S-record writer saves whole " +
                                 std::to_string(kWriterRecordBytes) + "-byte records",
                             "Save a range whose length is a multiple of " +
                                 std::to_string(kWriterRecordBytes) + " bytes or that ends at 0xFFFF.");
    }
    // Both casts keep their values: a range that passed the checks has at least one byte below the
    // top of the space, so its start is at most 0xFFFF, and its length is at most
    // kLongestSavedRange.
    WriteS19File(image, fileName, static_cast<std::uint16_t>(range.start),
                 static_cast<std::uint16_t>(range.length));
}

}  // namespace srec
