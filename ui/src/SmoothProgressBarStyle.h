// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

class QProgressBar;

namespace ui {

// The look and repaint rules of the window's progress bar, over the application's style:
// - a smooth bar: a one-pixel sunken groove filled from the left in the highlight colour, without
//   Qt's chunks or percentage text;
// - an empty bar when minimum and maximum are both 0 (Qt would show its moving "busy" bar there);
// - the bar never repaints itself when its value moves: the window repaints it in its Update when the
//   filled width has changed, so that a block loop pays for a repaint only when a pixel changes.
class SmoothProgressBarStyle final : public QProxyStyle {
  public:
    // The width in pixels of the filled part of the bar as it stands.
    static int filledWidth(const QProgressBar& bar);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

  private:
    // Inside the groove's one-pixel border, with a one-pixel gap.
    static QRect contentsRect(const QRect& barRect) { return barRect.adjusted(2, 2, -2, -2); }
    static int filledWidth(int contentsWidth, int minimum, int maximum, int value);
};

}  // namespace ui
