// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <vector>

namespace ui {

// One character of a font that draws whole pixels, as the pixels it sets.
struct PixelGlyph {
    char32_t codePoint = 0;
    // How far the pen moves after it, in pixels.
    int advance = 0;
    // The pixels it sets, as rectangles of whole pixels. The pen stands at (0, 0) on the baseline; y grows
    // downward, as on the screen, so rows above the baseline have negative y.
    std::vector<QRect> ink;
};

// A font that draws whole pixels, at the one size at which it was captured.
struct PixelFont {
    // The pixel size that the font was asked for: the size of its em square.
    int pixelSize = 0;
    int ascent = 0;
    int descent = 0;
    // In ascending order of code point.
    std::vector<PixelGlyph> glyphs;
};

// Draws each character of the Latin-1 range that the font holds, at the font's pixel size on a surface
// of one device pixel per pixel, and records the pixels it sets. Made for a bitmap font, which sets
// pixels fully or not at all.
PixelFont capturePixelFont(const QFont& requested);

}  // namespace ui
