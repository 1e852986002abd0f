#include <QApplication>

#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::applyClassicLook();
    ui::TFrmMain FrmMain;
    FrmMain.show();
    return QApplication::exec();
}
