// SPDX-License-Identifier: MIT
// Every caption of the window fits its control, whichever font the machine has: the classic font, or
// (with CLASSIC_FONT_HIDDEN=1 and a font configuration that rejects it) the fallback.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <memory>

#include "qv8dfu/sim/SimulatedBus.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

class CaptionFitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui::TFrmMain> window;

    // The rectangle in which a control draws its caption, and the caption.
    struct CaptionSpace {
        QString text;
        QRect room;
    };

    static CaptionSpace captionSpace(const QWidget* control) {
        const QStyle* style = control->style();
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            return {label->text(), label->contentsRect()};
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool isCheckBox = qobject_cast<const QCheckBox*>(button) != nullptr;
            return {button->text(), style->subElementRect(isCheckBox ? QStyle::SE_CheckBoxContents
                                                                     : QStyle::SE_PushButtonContents,
                                                          &option, button)};
        }
        if (const auto* box = qobject_cast<const QGroupBox*>(control)) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            // The title's rectangle as the style lays it out, cut to the box.
            const QRect title =
                style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            return {box->title(), title.intersected(box->rect())};
        }
        return {};
    }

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

    void theExpectedFontIsInUse() {
        const bool classicHidden = qgetenv("CLASSIC_FONT_HIDDEN") == "1";
        const QString family = QFontInfo(QApplication::font()).family();
        if (classicHidden) {
            QVERIFY2(family != QStringLiteral("MS Sans Serif"),
                     "the font configuration should hide the classic font");
        } else {
            QCOMPARE(family, QStringLiteral("MS Sans Serif"));
        }
        // Legible: a fallback may be smaller than the design's 11 pixels, but not tiny.
        QVERIFY2(QApplication::font().pixelSize() >= 9,
                 qPrintable(QString::number(QApplication::font().pixelSize())));
    }

    void everyCaptionFitsItsControl_data() {
        QTest::addColumn<QString>("name");
        // Every control of the window that shows a text; the information fields show the attached board's.
        for (const char* name :
             {"GrpBxDFUDevices", "GrpBxDeviceInfos", "LblProduct", "LblVersion", "LblFlash", "StcTxtProd",
              "StcTxtVers", "StcTxtSize", "GrpBxFlashMemory", "BtnRead", "BtnWrite", "ChckBxSector1",
              "ChckBxSector2", "GrpBxMessages", "LblMessage1", "LblMessage2"}) {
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
