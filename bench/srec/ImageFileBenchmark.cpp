// SPDX-License-Identifier: MIT
// The time the command line's image file readers take for a full 64 KB image: S-records (2,048
// records of 32 data bytes, as the window saves them) and Intel HEX (4,096 records of 16), in memory
// and from a file, and a raw binary file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "srec/ImageFile.h"
#include "srec/S19Writer.h"

namespace {

srec::FlashImage patternImage() {
    srec::FlashImage image{};
    for (std::size_t address = 0; address < image.size(); ++address) {
        image[address] = static_cast<std::uint8_t>((address >> 8) ^ (address * 7));
    }
    return image;
}

// Built on the first call and kept for the whole run, so the text is formatted outside every timed
// loop; BenchFiles writes this same text to its file.
const std::string& sRecordText() {
    static const std::string text = srec::formatS19(patternImage(), 0x0000, srec::kFlashImageSize);
    return text;
}

// The image as 16-byte data records and the end-of-file record.
const std::string& intelHexText() {
    static const std::string text = [] {
        const srec::FlashImage image = patternImage();
        std::string hex;
        // Sixteen characters hold the longest piece written here: ":10FFF000" is nine, plus the
        // terminating null.
        char field[16];
        for (unsigned address = 0; address < image.size(); address += 16) {
            // The Intel HEX checksum covers the byte count (16), both address bytes and the record
            // type (0), then each data byte. For address 0x1230 the sum starts at 16 + 0x12 +
            // 0x30.
            unsigned sum = 16 + (address >> 8) + (address & 0xFF);
            std::snprintf(field, sizeof field, ":10%04X00", address);
            hex += field;
            for (unsigned offset = 0; offset < 16; ++offset) {
                sum += image[address + offset];
                std::snprintf(field, sizeof field, "%02X", unsigned{image[address + offset]});
                hex += field;
            }
            // Two's complement of the sum's low byte; the final mask turns a low byte of 0x00 into
            // checksum 00 instead of 0x100.
            std::snprintf(field, sizeof field, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
            hex += field;
        }
        return hex + ":00000001FF\r\n";
    }();
    return text;
}

// A folder with the three files, made once for the whole run and removed at its end.
class BenchFiles {
  public:
    BenchFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "image-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the string's own buffer, so afterwards pattern holds the
        // folder's real name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        folder_ = pattern;
        const srec::FlashImage image = patternImage();
        std::ofstream(file("full.s19"), std::ios::binary) << sRecordText();
        std::ofstream(file("full.hex"), std::ios::binary) << intelHexText();
        std::ofstream(file("full.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;
    ~BenchFiles() { std::filesystem::remove_all(folder_); }

    // Made on its first use, by the first file benchmark that runs; its destructor runs at program
    // exit and deletes the folder with its files.
    static BenchFiles& instance() {
        static BenchFiles files;
        return files;
    }

    std::string file(const std::string& name) const { return (folder_ / name).string(); }

  private:
    std::filesystem::path folder_;
};

// Throws instead of returning, so a reader that yields only part of the image stops the run.
void checkFull(const srec::LoadedImage& image) {
    if (image.givenCount() != srec::kFlashImageSize) {
        throw std::logic_error("the benchmark file did not give the whole image");
    }
}

void SRecordTextFullImage(benchmark::State& state) {
    for (auto _ : state) {
        checkFull(srec::readSRecordText(sRecordText(), "full.s19"));
    }
}
BENCHMARK(SRecordTextFullImage)->Unit(benchmark::kMicrosecond);

void IntelHexTextFullImage(benchmark::State& state) {
    for (auto _ : state) {
        checkFull(srec::readIntelHexText(intelHexText(), "full.hex"));
    }
}
BENCHMARK(IntelHexTextFullImage)->Unit(benchmark::kMicrosecond);

void ImageFileFullImage(benchmark::State& state, const char* name) {
    // Taken before the loop, so creating the folder and its files on the first call is not in the
    // timing.
    const std::string fileName = BenchFiles::instance().file(name);
    for (auto _ : state) {
        checkFull(srec::loadImageFile(fileName));
    }
}
BENCHMARK_CAPTURE(ImageFileFullImage, SRecords, "full.s19")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ImageFileFullImage, IntelHex, "full.hex")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ImageFileFullImage, RawBinary, "full.bin")->Unit(benchmark::kMicrosecond);

}  // namespace
