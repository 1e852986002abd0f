// The program's start, step by step as main does it, ending as soon as the window has been painted on
// the screen: the benchmark times this process from its launch to its end.
#include <QApplication>

#include "FirstPaint.h"
#include "ui/ClassicLook.h"
#include "ui/FrmMain.h"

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
    return 0;
}
