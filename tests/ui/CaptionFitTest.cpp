// SPDX-License-Identifier: MIT
// Every caption of the window fits its control, whichever font the machine has: the classic font, or
// (with CLASSIC_FONT_HIDDEN=1 and a font configuration that rejects it) the fallback; and at whichever
// density the screen has (QT_FONT_DPI), where the classic font is drawn from its outline copy.
#include <QFontInfo>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "CaptionSpace.h"
#include "DesignText.h"
#include "form/FormDesign.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

class CaptionFitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui::TFrmMain> window;

  private slots:
    void initTestCase() {
        ui::applyClassicLook();
        QCOMPARE(ui::screenScale(), 1.0);
        qv8dfu::sim::SimulatedBus::activate().attach();
        window = std::make_unique<ui::TFrmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanupTestCase() { window.reset(); }

    // The classic bitmap font where a design pixel is one device pixel; elsewhere the copy of its pixels
    // that scales.
    void theExpectedFontIsInUse() {
        const bool classicHidden = qgetenv("CLASSIC_FONT_HIDDEN") == "1";
        const QString family = QFontInfo(QApplication::font()).family();
        const QString classic = designText(form::kFont.family);
        if (classicHidden) {
            QVERIFY2(!family.startsWith(classic), "the font configuration should hide the classic font");
        } else if (window->devicePixelRatio() == 1.0) {
            QCOMPARE(family, classic);
        } else {
            QCOMPARE(family, classic + QStringLiteral(" Outline"));
        }
        // Legible: a fallback may be smaller than the design's 11 pixels, but not tiny.
        QVERIFY2(QApplication::font().pixelSize() >= 9,
                 qPrintable(QString::number(QApplication::font().pixelSize())));
    }

    void everyCaptionFitsItsControl_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : kCaptionedControls) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void everyCaptionFitsItsControl() {
        QFETCH(QString, name);
        const QWidget* control = window->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        const auto [text, room] = captionSpace(control);
        const QFontMetrics metrics(control->font());
        const int width = metrics.horizontalAdvance(text);
        QVERIFY2(width <= room.width(),
                 qPrintable(QStringLiteral("'%1' is %2 pixels wide in %3, its control has %4")
                                .arg(text)
                                .arg(width)
                                .arg(QFontInfo(control->font()).family())
                                .arg(room.width())));
        QVERIFY2(metrics.height() <= room.height(),
                 qPrintable(QStringLiteral("'%1' is %2 pixels high, its control has %3")
                                .arg(text)
                                .arg(metrics.height())
                                .arg(room.height())));
    }

    // The simulated board's row fits the device list: no scroll bar appears.
    void theDeviceListNeedsNoScrollBar() {
        QCOMPARE(window->LstBxDFUDevices->count(), 1);
        QVERIFY(!window->LstBxDFUDevices->horizontalScrollBar()->isVisible());
        QVERIFY(!window->LstBxDFUDevices->verticalScrollBar()->isVisible());
    }
};

QTEST_MAIN(CaptionFitTest)
#include "CaptionFitTest.moc"
