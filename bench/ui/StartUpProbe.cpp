// SPDX-License-Identifier: MIT
// The program's start, step by step as main does it, until the window has been painted on the screen:
// prints that moment on the steady clock (nanoseconds), for the benchmark that launched it, and ends.
#include <QApplication>
#include <chrono>
#include <cstdio>

#include "FirstPaint.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::applyClassicLook();
    ui::TFrmMain window;
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    while (!firstPaint.seen()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const auto shown = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(shown).count()));
    return 0;
}
