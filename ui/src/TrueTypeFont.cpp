// SPDX-License-Identifier: MIT
#include "TrueTypeFont.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <ranges>
#include <utility>
#include <vector>

namespace ui {
namespace {

// Font units per pixel of the pixel font.
constexpr int kUnitsPerPixel = 64;

// The sum that the font's checksums add up to (with the head table's adjustment), fixed by the format.
constexpr std::uint32_t kChecksumTotal = 0xB1B0AFBA;

// Big-endian fields, as every table of the format stores them.
class Fields {
  public:
    void u8(unsigned value) { bytes_.append(static_cast<char>(value & 0xFF)); }
    void u16(unsigned value) {
        u8(value >> 8);
        u8(value);
    }
    void s16(int value) { u16(static_cast<unsigned>(value) & 0xFFFF); }
    void u32(std::uint32_t value) {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    void bytes(const QByteArray& more) { bytes_.append(more); }
    void padTo4() {
        while (bytes_.size() % 4 != 0) {
            u8(0);
        }
    }
    qsizetype size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }

  private:
    QByteArray bytes_;
};

// The four corners of a pixel rectangle in font units (y upward), clockwise: the direction of a contour
// that fills.
std::array<std::pair<int, int>, 4> corners(const QRect& pixels) {
    const int left = pixels.left() * kUnitsPerPixel;
    const int right = (pixels.left() + pixels.width()) * kUnitsPerPixel;
    const int top = -pixels.top() * kUnitsPerPixel;
    const int bottom = -(pixels.top() + pixels.height()) * kUnitsPerPixel;
    return {{{left, bottom}, {left, top}, {right, top}, {right, bottom}}};
}

// A bounding box in font units.
struct Box {
    int xMin = 0;
    int yMin = 0;
    int xMax = 0;
    int yMax = 0;
};

// What the tables that describe the whole font need to know of its glyphs.
struct Extent {
    Box box;
    int widestAdvance = 0;
    int mostPoints = 0;
    int mostContours = 0;
};

// The glyph outlines ('glyf'), where each begins ('loca', long offsets), and the advances ('hmtx').
// Glyph 0 is the empty glyph of a missing character; the pixel font's glyphs follow in order.
struct Outlines {
    Fields glyf;
    Fields loca;
    Fields hmtx;
    Extent extent;
};

using Point = std::pair<int, int>;

// A simple glyph's record: its box, where each contour ends, no instructions, and its points, all on
// the outline, each coordinate as a 16-bit difference from the one before.
void writeGlyph(Fields& glyf, const std::vector<Point>& points, std::size_t contours, const Box& box) {
    glyf.s16(static_cast<int>(contours));
    glyf.s16(box.xMin);
    glyf.s16(box.yMin);
    glyf.s16(box.xMax);
    glyf.s16(box.yMax);
    for (std::size_t contour = 1; contour <= contours; ++contour) {
        glyf.u16(static_cast<unsigned>(contour * 4 - 1));
    }
    glyf.u16(0);
    for (std::size_t point = 0; point < points.size(); ++point) {
        glyf.u8(1);
    }
    for (const auto coordinate : {&Point::first, &Point::second}) {
        int previous = 0;
        for (const Point& point : points) {
            glyf.s16(point.*coordinate - previous);
            previous = point.*coordinate;
        }
    }
    glyf.padTo4();
}

void addGlyph(Outlines& outlines, const PixelGlyph& glyph) {
    outlines.loca.u32(static_cast<std::uint32_t>(outlines.glyf.size()));
    const int advance = glyph.advance * kUnitsPerPixel;
    Extent& extent = outlines.extent;
    extent.widestAdvance = std::max(extent.widestAdvance, advance);
    outlines.hmtx.u16(static_cast<unsigned>(advance));
    if (glyph.ink.empty()) {
        outlines.hmtx.s16(0);
        return;
    }
    std::vector<Point> points;
    for (const QRect& pixels : glyph.ink) {
        const auto rectangle = corners(pixels);
        points.insert(points.end(), rectangle.begin(), rectangle.end());
    }
    const auto [xMin, xMax] = std::ranges::minmax(points | std::views::keys);
    const auto [yMin, yMax] = std::ranges::minmax(points | std::views::values);
    outlines.hmtx.s16(xMin);  // left side bearing
    writeGlyph(outlines.glyf, points, glyph.ink.size(), {xMin, yMin, xMax, yMax});

    extent.box = {std::min(extent.box.xMin, xMin), std::min(extent.box.yMin, yMin),
                  std::max(extent.box.xMax, xMax), std::max(extent.box.yMax, yMax)};
    extent.mostPoints = std::max(extent.mostPoints, static_cast<int>(points.size()));
    extent.mostContours = std::max(extent.mostContours, static_cast<int>(glyph.ink.size()));
}

Outlines outlinesOf(const PixelFont& font) {
    Outlines outlines;
    addGlyph(outlines, PixelGlyph{});
    for (const PixelGlyph& glyph : font.glyphs) {
        addGlyph(outlines, glyph);
    }
    outlines.loca.u32(static_cast<std::uint32_t>(outlines.glyf.size()));
    return outlines;
}

// The binary search fields of the format's tables: the largest power of two not above count, times
// unitSize, and its exponent.
struct SearchFields {
    unsigned searchRange;
    unsigned entrySelector;
    unsigned rangeShift;
};

SearchFields searchFields(unsigned count, unsigned unitSize) {
    unsigned power = 1;
    unsigned exponent = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++exponent;
    }
    return {power * unitSize, exponent, (count - power) * unitSize};
}

// Each run of consecutive code points maps to consecutive glyphs (format 4), closed by the segment of
// 0xFFFF that the format requires.
QByteArray characterMap(const PixelFont& font) {
    struct Segment {
        unsigned first;
        unsigned last;
        unsigned firstGlyph;
    };
    std::vector<Segment> segments;
    unsigned glyph = 1;
    for (const PixelGlyph& pixelGlyph : font.glyphs) {
        const auto codePoint = static_cast<unsigned>(pixelGlyph.codePoint);
        if (!segments.empty() && segments.back().last + 1 == codePoint) {
            segments.back().last = codePoint;
        } else {
            segments.push_back({codePoint, codePoint, glyph});
        }
        ++glyph;
    }
    segments.push_back({0xFFFF, 0xFFFF, 0});
    const auto count = static_cast<unsigned>(segments.size());
    const SearchFields search = searchFields(count, 2);

    Fields table;
    table.u16(0);               // version
    table.u16(1);               // one subtable:
    table.u16(3);               // Windows platform,
    table.u16(1);               // Unicode (BMP),
    table.u32(12);              // right after this header
    table.u16(4);               // format
    table.u16(16 + 8 * count);  // length
    table.u16(0);               // language
    table.u16(2 * count);
    table.u16(search.searchRange);
    table.u16(search.entrySelector);
    table.u16(search.rangeShift);
    for (const Segment& segment : segments) {
        table.u16(segment.last);
    }
    table.u16(0);  // reserved
    for (const Segment& segment : segments) {
        table.u16(segment.first);
    }
    for (const Segment& segment : segments) {
        table.u16(segment.firstGlyph - segment.first);  // glyph = code point + delta, modulo 65536
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        table.u16(0);  // no glyph index array
    }
    return table.bytes();
}

QByteArray fontHeader(int unitsPerEm, const Extent& extent) {
    Fields table;
    table.u32(0x00010000);  // version 1.0
    table.u32(0x00010000);  // font revision
    table.u32(0);           // checksum adjustment, set when the file is complete
    table.u32(0x5F0F3CF5);  // magic number
    table.u16(0x0009);      // baseline at y = 0; whole pixels per em
    table.u16(static_cast<unsigned>(unitsPerEm));
    for (int i = 0; i < 4; ++i) {
        table.u32(0);  // created and modified: no date
    }
    table.s16(extent.box.xMin);
    table.s16(extent.box.yMin);
    table.s16(extent.box.xMax);
    table.s16(extent.box.yMax);
    table.u16(0);  // style: regular
    table.u16(6);  // smallest readable size in pixels
    table.s16(2);  // left to right, with neutral characters
    table.s16(1);  // long offsets in 'loca'
    table.s16(0);  // glyph data format
    return table.bytes();
}

QByteArray horizontalHeader(const PixelFont& font, const Extent& extent, unsigned glyphCount) {
    Fields table;
    table.u32(0x00010000);
    table.s16(font.ascent * kUnitsPerPixel);
    table.s16(-font.descent * kUnitsPerPixel);
    table.s16(0);  // line gap
    table.u16(static_cast<unsigned>(extent.widestAdvance));
    table.s16(extent.box.xMin);  // smallest left side bearing
    table.s16(0);                // smallest right side bearing (not used by the rasterisers)
    table.s16(extent.box.xMax);
    table.s16(1);  // caret upright
    table.s16(0);
    table.s16(0);
    for (int i = 0; i < 4; ++i) {
        table.s16(0);  // reserved
    }
    table.s16(0);           // metric data format
    table.u16(glyphCount);  // every glyph has its advance in 'hmtx'
    return table.bytes();
}

QByteArray maximumProfile(const Extent& extent, unsigned glyphCount) {
    Fields table;
    table.u32(0x00010000);  // version 1.0: outlines
    table.u16(glyphCount);
    table.u16(static_cast<unsigned>(extent.mostPoints));
    table.u16(static_cast<unsigned>(extent.mostContours));
    table.u16(0);  // no composite glyphs
    table.u16(0);
    table.u16(2);  // zones
    for (int i = 0; i < 7; ++i) {
        table.u16(0);  // nothing for instructions
    }
    return table.bytes();
}

QByteArray metricsAndClass(const PixelFont& font, const Extent& extent) {
    const int ascent = font.ascent * kUnitsPerPixel;
    const int descent = font.descent * kUnitsPerPixel;
    const unsigned firstCharacter = font.glyphs.empty() ? 0 : font.glyphs.front().codePoint;
    const unsigned lastCharacter = font.glyphs.empty() ? 0 : font.glyphs.back().codePoint;
    Fields table;
    table.u16(1);                         // version
    table.s16(extent.widestAdvance / 2);  // average width, an estimate
    table.u16(400);                       // regular weight
    table.u16(5);                         // normal width
    table.u16(0);                         // may be embedded
    for (int i = 0; i < 10; ++i) {
        table.s16(0);  // subscript, superscript and strikeout: left to the renderer
    }
    table.s16(0);  // family class
    for (int i = 0; i < 10; ++i) {
        table.u8(0);  // classification: any
    }
    table.u32(0x3);  // Unicode ranges: Basic Latin, Latin-1 Supplement
    table.u32(0);
    table.u32(0);
    table.u32(0);
    table.bytes("    ");  // vendor
    table.u16(0x40);      // regular
    table.u16(std::min(firstCharacter, 0xFFFFu));
    table.u16(std::min(lastCharacter, 0xFFFFu));
    table.s16(ascent);  // typographic ascender, descender and line gap: those of 'hhea'
    table.s16(-descent);
    table.s16(0);
    table.u16(static_cast<unsigned>(ascent));  // the line's extent for clipping
    table.u16(static_cast<unsigned>(descent));
    table.u32(0x1);  // code pages: Latin 1
    table.u32(0);
    return table.bytes();
}

QByteArray naming(const QString& family) {
    const QString postScriptName = QString(family).remove(QLatin1Char(' '));
    const std::pair<unsigned, QString> names[] = {
        {1, family}, {2, QStringLiteral("Regular")}, {4, family}, {6, postScriptName}};
    Fields strings;
    Fields table;
    table.u16(0);  // format
    table.u16(static_cast<unsigned>(std::size(names)));
    table.u16(static_cast<unsigned>(6 + 12 * std::size(names)));  // where the strings begin
    for (const auto& [id, text] : names) {
        const qsizetype offset = strings.size();
        for (const QChar character : text) {
            strings.u16(character.unicode());  // UTF-16, big-endian
        }
        table.u16(3);       // Windows platform,
        table.u16(1);       // Unicode,
        table.u16(0x0409);  // English
        table.u16(id);
        table.u16(static_cast<unsigned>(strings.size() - offset));
        table.u16(static_cast<unsigned>(offset));
    }
    table.bytes(strings.bytes());
    return table.bytes();
}

QByteArray postScriptInformation() {
    Fields table;
    table.u32(0x00030000);       // version 3: no glyph names
    table.u32(0);                // upright
    table.s16(-kUnitsPerPixel);  // underline one pixel below the baseline,
    table.s16(kUnitsPerPixel);   // one pixel thick
    for (int i = 0; i < 5; ++i) {
        table.u32(0);  // proportional; no memory hints
    }
    return table.bytes();
}

std::uint32_t checksum(const QByteArray& bytes) {
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = 0;
        for (qsizetype j = i; j < i + 4; ++j) {
            word = (word << 8) | (j < bytes.size() ? static_cast<std::uint8_t>(bytes[j]) : 0u);
        }
        sum += word;
    }
    return sum;
}

// The font file: the table directory (tags in ascending order) and the tables, each on a 4-byte
// boundary, with their checksums and the head table's adjustment.
QByteArray fontFile(const std::map<QByteArray, QByteArray>& tables) {
    const auto count = static_cast<unsigned>(tables.size());
    const SearchFields search = searchFields(count, 16);
    Fields file;
    file.u32(0x00010000);  // TrueType outlines
    file.u16(count);
    file.u16(search.searchRange);
    file.u16(search.entrySelector);
    file.u16(search.rangeShift);
    Fields body;
    qsizetype headOffset = 0;
    const qsizetype bodyStart = 12 + 16 * static_cast<qsizetype>(count);
    for (const auto& [tag, table] : tables) {
        const qsizetype offset = bodyStart + body.size();
        if (tag == "head") {
            headOffset = offset;
        }
        file.bytes(tag);
        file.u32(checksum(table));
        file.u32(static_cast<std::uint32_t>(offset));
        file.u32(static_cast<std::uint32_t>(table.size()));
        body.bytes(table);
        body.padTo4();
    }
    file.bytes(body.bytes());
    QByteArray bytes = file.bytes();
    const std::uint32_t adjustment = kChecksumTotal - checksum(bytes);
    for (int i = 0; i < 4; ++i) {
        bytes[headOffset + 8 + i] = static_cast<char>((adjustment >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

}  // namespace

QByteArray trueTypeFont(const PixelFont& font, const QString& family) {
    const Outlines outlines = outlinesOf(font);
    const auto glyphCount = static_cast<unsigned>(font.glyphs.size() + 1);
    const std::map<QByteArray, QByteArray> tables{
        {"OS/2", metricsAndClass(font, outlines.extent)},
        {"cmap", characterMap(font)},
        {"glyf", outlines.glyf.bytes()},
        {"head", fontHeader(font.pixelSize * kUnitsPerPixel, outlines.extent)},
        {"hhea", horizontalHeader(font, outlines.extent, glyphCount)},
        {"hmtx", outlines.hmtx.bytes()},
        {"loca", outlines.loca.bytes()},
        {"maxp", maximumProfile(outlines.extent, glyphCount)},
        {"name", naming(family)},
        {"post", postScriptInformation()},
    };
    return fontFile(tables);
}

}  // namespace ui
