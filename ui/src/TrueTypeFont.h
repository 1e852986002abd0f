// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include "PixelFont.h"

namespace ui {

// A TrueType font file (outlines, no hinting instructions) that draws the pixel font's glyphs at any
// size: each pixel becomes a square of the em's 1/pixelSize, so that at the captured pixel size on a
// surface of one device pixel per pixel it sets the same pixels as the pixel font, and at n times that
// size each pixel as n by n pixels. It holds the glyphs' code points for Unicode, and names the family.
QByteArray trueTypeFont(const PixelFont& font, const QString& family);

}  // namespace ui
