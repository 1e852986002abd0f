// SPDX-License-Identifier: MIT
#include "PngFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace win32test {
namespace {

// Computes the CRC-32 that each PNG chunk carries. The register starts at all ones, and each byte
// picks a table entry from the low 8 bits of the register XOR the byte. The result is inverted, so
// an empty input gives 0.
std::uint32_t crc32(const std::vector<std::uint8_t>& bytes) {
    // Built once, on the first call. Entry n is n run through eight shift-and-XOR steps with the
    // reflected polynomial.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc = table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG and zlib store 32-bit numbers. For example, 300 (0x12C)
// appends 00 00 01 2C.
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A chunk is laid out as length, type, data, CRC. The length counts the data only, while the CRC
// covers the four type characters plus the data, hence the joined copy in `typed`. `type` must
// point to at least four characters.
void appendChunk(std::vector<std::uint8_t>& file, const char* type, const std::vector<std::uint8_t>& data) {
    appendBigEndian(file, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    file.insert(file.end(), typed.begin(), typed.end());
    appendBigEndian(file, crc32(typed));
}

// The zlib stream of the rows, each led by filter type 0, in stored deflate blocks.
std::vector<std::uint8_t> zlibStored(const Picture& picture) {
    std::vector<std::uint8_t> raw;
    // Three bytes per pixel. `rgb` must hold width × height × 3 bytes. A width of 2 gives 6 bytes
    // per row, or 7 in `raw` with the filter byte.
    const auto rowBytes = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        const auto row =
            picture.rgb.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(y));
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    // The zlib header: deflate with a 32 KB window and no dictionary. Read as 0x7801, it is
    // divisible by 31, as zlib's check requires.
    std::vector<std::uint8_t> stream{0x78, 0x01};
    constexpr std::size_t kBlock = 65535;
    // The `at == 0` test still writes one empty final block when `raw` is empty, since a deflate
    // stream needs a final block.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += kBlock) {
        // A stored block holds at most 65535 bytes, because its length field is 16 bits. For
        // 100000 bytes of rows, the blocks hold 65535 and then 34465.
        const std::size_t length = std::min(kBlock, raw.size() - at);
        const bool last = at + length >= raw.size();
        // The low bit marks the last block and the next two bits (zero) select a stored block. The
        // rest pads to the byte boundary where LEN starts.
        stream.push_back(last ? 1 : 0);
        stream.push_back(static_cast<std::uint8_t>(length));
        stream.push_back(static_cast<std::uint8_t>(length >> 8));
        // NLEN is the one's complement of LEN. Both are written low byte first, unlike the
        // big-endian numbers elsewhere.
        stream.push_back(static_cast<std::uint8_t>(~length));
        stream.push_back(static_cast<std::uint8_t>(~length >> 8));
        stream.insert(stream.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                      raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        if (last) {
            break;
        }
    }
    // The Adler-32 checksum of the uncompressed rows, which ends a zlib stream, stored as b in the
    // high half and a in the low half.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(stream, (b << 16) | a);
    return stream;
}

}  // namespace

void writePng(const std::filesystem::path& path, const Picture& picture) {
    // The fixed PNG signature, followed by the IHDR, IDAT and IEND chunks in the order the format
    // requires.
    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    appendBigEndian(header, static_cast<std::uint32_t>(picture.width));
    appendBigEndian(header, static_cast<std::uint32_t>(picture.height));
    // 8 bits per sample, colour type 2 (RGB), deflate, no filtering beyond type 0, no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendChunk(file, "IHDR", header);
    appendChunk(file, "IDAT", zlibStored(picture));
    appendChunk(file, "IEND", {});
    // If the file cannot be opened, the stream's failbit is set, write does nothing and flush
    // reports failure, so that case throws as well.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
        throw std::runtime_error("Cannot write " + path.string());
    }
}

}  // namespace win32test
