// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

namespace ui {

// The ratio of the primary screen's logical density to the design density (form::kDesignDotsPerInch): on
// other densities every position, size and the font are scaled by it.
double screenScale();

// An 8-point "MS Sans Serif" (11 pixels high at 96 dpi, scaled). It is a bitmap font; on screens where a
// design pixel is not one device pixel, its letters are drawn from a scalable copy of its pixels, so that
// the text scales with the window. Where that font is missing, a scalable sans serif font, sized so that
// the captions designed for the classic font fit their controls.
QFont classicFont();

// Gives the application the look of a classic desktop tool: the "windows" style and the classic
// 8-point font for every window and dialog. The font is looked up by family through fontconfig, which
// also searches the folder of Debian's fonts-wine package for it. Call it once, after the QApplication has
// been created and before any window.
void applyClassicLook();

}  // namespace ui
