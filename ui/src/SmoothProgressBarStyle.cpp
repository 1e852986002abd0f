// SPDX-License-Identifier: MIT
#include "SmoothProgressBarStyle.h"

#include <qdrawutil.h>

#include <QPainter>
#include <QProgressBar>
#include <QStyleOption>
#include <algorithm>
#include <limits>

namespace ui {

int SmoothProgressBarStyle::filledWidth(const QProgressBar& bar) {
    return filledWidth(contentsRect(bar.rect()).width(), bar.minimum(), bar.maximum(), bar.value());
}

int SmoothProgressBarStyle::filledWidth(int contentsWidth, int minimum, int maximum, int value) {
    const qint64 steps = qint64{maximum} - minimum;
    if (steps <= 0 || contentsWidth <= 0) {
        return 0;
    }
    const qint64 done = std::clamp<qint64>(qint64{value} - minimum, 0, steps);
    return static_cast<int>(done * contentsWidth / steps);
}

void SmoothProgressBarStyle::drawControl(ControlElement element, const QStyleOption* option,
                                         QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    if (element != CE_ProgressBar || bar == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The classic groove, drawn here: through the proxy the base style's groove costs ten times as much.
    qDrawShadePanel(painter, bar->rect, bar->palette, true, 1, &bar->palette.brush(QPalette::Window));
    QRect filled = contentsRect(bar->rect);
    filled.setWidth(filledWidth(filled.width(), bar->minimum, bar->maximum, bar->progress));
    if (!filled.isEmpty()) {
        painter->fillRect(filled, bar->palette.brush(QPalette::Highlight));
    }
}

int SmoothProgressBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                        const QWidget* widget) const {
    // QProgressBar::setValue repaints at once when the value has moved by more than a chunk's width;
    // a chunk wider than any bar leaves the repaint to the window.
    if (metric == PM_ProgressBarChunkWidth) {
        return std::numeric_limits<int>::max() / 4;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace ui
