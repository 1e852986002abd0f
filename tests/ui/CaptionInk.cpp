// SPDX-License-Identifier: MIT
// Shows the main window over one simulated board, as the program does, and prints for each control that
// shows a text the size of the box of pixels that its caption sets, in device pixels, one control a line:
// "name width height"; the last line gives the window's device pixel ratio. CaptionScaleTest runs it at
// several screen densities, each of which needs a process of its own.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <cstdio>

#include "CaptionSpace.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

namespace {

// The box of the caption's pixels: those of the text's colour, darker than half way to the paper, within
// the room where the control draws its caption.
QSize captionInk(QWidget& control) {
    const QImage picture = control.grab().toImage();
    const double ratio = picture.devicePixelRatio();
    const QRect room = captionSpace(&control).room;
    const QRect deviceRoom =
        QRectF(QPointF(room.topLeft()) * ratio, QSizeF(room.size()) * ratio).toAlignedRect() & picture.rect();
    QRect ink;
    for (int y = deviceRoom.top(); y <= deviceRoom.bottom(); ++y) {
        for (int x = deviceRoom.left(); x <= deviceRoom.right(); ++x) {
            if (qGray(picture.pixel(x, y)) < 128) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink.size();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::applyClassicLook();
    qv8dfu::sim::SimulatedBus::activate().attach();
    ui::TFrmMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "The window was not shown.\n");
        return 1;
    }
    for (const char* name : kCaptionedControls) {
        const QSize ink = captionInk(*window.findChild<QWidget*>(QString::fromLatin1(name)));
        std::printf("%s %d %d\n", name, ink.width(), ink.height());
    }
    std::printf("devicePixelRatio %g\n", window.devicePixelRatio());
    return 0;
}
