// SPDX-License-Identifier: MIT
// Shows the real main window as the program does, waits until it is on the screen, and saves a picture
// of it to the PNG file named on the command line: a record of what a person sees.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE.png\n", argv[0]);
        return 2;
    }
    const QString picture = QString::fromLocal8Bit(argv[1]);
    ui::applyClassicLook();
    ui::TFrmMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "The window was not shown on the screen.\n");
        return 1;
    }
    // Hot-plug messages and repaints that follow the first show.
    QTest::qWait(200);
    QDir().mkpath(QFileInfo(picture).absolutePath());
    if (!window.grab().save(picture, "PNG")) {
        std::fprintf(stderr, "Cannot write %s.\n", argv[1]);
        return 1;
    }
    const QFontInfo font(window.font());
    std::printf("Saved %s (%dx%d, %s platform, font %s %d px).\n", argv[1], window.width(), window.height(),
                qPrintable(QGuiApplication::platformName()), qPrintable(font.family()), font.pixelSize());
    return 0;
}
