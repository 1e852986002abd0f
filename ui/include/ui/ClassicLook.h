#pragma once

#include <QFont>

namespace ui {

// The program's name, the caption of the box that shows an error no handler caught.
inline constexpr char kProgramName[] = "Vondrel";

// The screen density the window's design is drawn for; on other densities every position, size and
// the font are scaled by the ratio.
inline constexpr double kDesignDotsPerInch = 96.0;

// The ratio of the primary screen's logical density to the design density.
double screenScale();

// An 8-point "MS Sans Serif" (11 pixels high at 96 dpi, scaled), with scalable fonts of close metrics
// as fallbacks where that bitmap font is missing.
QFont classicFont();

// Gives the application the look of a classic desktop tool: the "windows" style and the classic
// 8-point font for every window and dialog. Call it once, after the QApplication has been created and
// before any window.
void applyClassicLook();

}  // namespace ui
