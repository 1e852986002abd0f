// SPDX-License-Identifier: MIT
#include "PixelFont.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace ui {
namespace {

// The printable characters of Latin-1: the device strings and every message of the window.
constexpr char32_t kPrintableRanges[][2] = {{0x20, 0x7E}, {0xA0, 0xFF}};

// Room around a glyph's advance and line for pixels that stand outside them.
constexpr int kMargin = 8;

// A pixel counts as set when it is darker than half way between the paper and the ink.
bool isInk(QRgb pixel) {
    return qGray(pixel) < 128;
}

// The set pixels of the picture as rectangles: each row's runs, and a run directly below an equal one
// taken into it. Coordinates relative to origin.
std::vector<QRect> inkRectangles(const QImage& picture, QPoint origin) {
    std::vector<QRect> rectangles;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width();) {
            if (!isInk(picture.pixel(x, y))) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < picture.width() && isInk(picture.pixel(x, y))) {
                ++x;
            }
            const QRect run(start - origin.x(), y - origin.y(), x - start, 1);
            const auto above = std::ranges::find_if(rectangles, [&](const QRect& rectangle) {
                return rectangle.left() == run.left() && rectangle.width() == run.width() &&
                       rectangle.bottom() + 1 == run.top();
            });
            if (above != rectangles.end()) {
                above->setBottom(run.bottom());
            } else {
                rectangles.push_back(run);
            }
        }
    }
    return rectangles;
}

}  // namespace

PixelFont capturePixelFont(const QFont& requested) {
    // The font's own characters only, none that another font would stand in for.
    QFont font = requested;
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::NoFontMerging));
    const QFontMetrics metrics(font);
    PixelFont captured{font.pixelSize(), metrics.ascent(), metrics.descent(), {}};
    for (const auto& [first, last] : kPrintableRanges) {
        for (char32_t codePoint = first; codePoint <= last; ++codePoint) {
            if (!metrics.inFontUcs4(codePoint)) {
                continue;
            }
            const QString character = QString::fromUcs4(&codePoint, 1);
            const int advance = metrics.horizontalAdvance(character);
            QImage picture(advance + 2 * kMargin, metrics.height() + 2 * kMargin, QImage::Format_RGB32);
            picture.fill(Qt::white);
            const QPoint origin(kMargin, kMargin + metrics.ascent());
            {
                QPainter painter(&picture);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(origin, character);
            }
            captured.glyphs.push_back({codePoint, advance, inkRectangles(picture, origin)});
        }
    }
    return captured;
}

}  // namespace ui
