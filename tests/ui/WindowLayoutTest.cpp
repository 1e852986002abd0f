// SPDX-License-Identifier: MIT
// The main window as it opens with no device attached: every control's kind, parent, caption, geometry,
// focus and initial state, the window's frame, the tab order and the icon.
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QWindow>
#include <memory>

#include "qv8dfu/sim/SimulatedBus.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

class WindowLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui::TFrmMain> window;

    // The text a control shows: a group box's title, a button's or label's text.
    static QString caption(const QWidget* control) {
        if (const auto* box = qobject_cast<const QGroupBox*>(control)) {
            return box->title();
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            return button->text();
        }
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            return label->text();
        }
        return {};
    }

  private slots:
    void initTestCase() {
        ui::applyClassicLook();
        // The offscreen screen has the design density, so every geometry below is the design's.
        QCOMPARE(ui::screenScale(), 1.0);
        // No device attached: the window as it opens then is the window as designed.
        qv8dfu::sim::SimulatedBus::activate();
        window = std::make_unique<ui::TFrmMain>();
    }

    void cleanupTestCase() { window.reset(); }

    void controls_data() {
        QTest::addColumn<QWidget*>("control");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("takesFocus");
        QTest::addColumn<bool>("enabled");

        const auto row = [](const char* name, QWidget* control, const char* kind, const char* parent,
                            const char* text, QRect geometry, bool takesFocus, bool enabled = true) {
            QTest::newRow(name) << control << kind << parent << text << geometry << takesFocus << enabled;
        };
        ui::TFrmMain& w = *window;
        row("GrpBxDFUDevices", w.GrpBxDFUDevices, "QGroupBox", "FrmMain", "DFU Devices (PID=DF11h)",
            {8, 8, 209, 113}, false);
        // A list widget that also tells a click on the selected row from a row made current by focus.
        row("LstBxDFUDevices", w.LstBxDFUDevices, "ui::DeviceListBox", "GrpBxDFUDevices", "",
            {16, 24, 177, 73}, true);
        row("GrpBxDeviceInfos", w.GrpBxDeviceInfos, "QGroupBox", "FrmMain", "Device Informations",
            {224, 8, 257, 113}, false);
        row("LblProduct", w.LblProduct, "QLabel", "GrpBxDeviceInfos", "Product :", {16, 32, 43, 13}, false);
        row("LblVersion", w.LblVersion, "QLabel", "GrpBxDeviceInfos", "Version :", {17, 56, 41, 13}, false);
        row("LblFlash", w.LblFlash, "QLabel", "GrpBxDeviceInfos", "Flash :", {25, 80, 31, 13}, false);
        row("StcTxtProd", w.StcTxtProd, "QLabel", "GrpBxDeviceInfos", "", {64, 32, 177, 17}, false);
        row("StcTxtVers", w.StcTxtVers, "QLabel", "GrpBxDeviceInfos", "", {64, 56, 105, 17}, false);
        row("StcTxtSize", w.StcTxtSize, "QLabel", "GrpBxDeviceInfos", "", {64, 80, 41, 17}, false);
        row("GrpBxFlashMemory", w.GrpBxFlashMemory, "QGroupBox", "FrmMain", "Flash Memory", {8, 128, 209, 97},
            false);
        row("BtnRead", w.BtnRead, "QPushButton", "GrpBxFlashMemory", "Read", {24, 24, 75, 25}, true);
        row("BtnWrite", w.BtnWrite, "QPushButton", "GrpBxFlashMemory", "Write", {24, 56, 75, 25}, true);
        row("ChckBxSector1", w.ChckBxSector1, "QCheckBox", "GrpBxFlashMemory", "Sector 1", {128, 32, 73, 17},
            true, false);
        row("ChckBxSector2", w.ChckBxSector2, "QCheckBox", "GrpBxFlashMemory", "Sector 2", {128, 56, 73, 17},
            true, false);
        row("PrgrsBrStatus", w.PrgrsBrStatus, "QProgressBar", "FrmMain", "", {8, 232, 473, 17}, false);
        row("GrpBxMessages", w.GrpBxMessages, "QGroupBox", "FrmMain", "Messages", {224, 128, 257, 97}, false);
        row("LblMessage1", w.LblMessage1, "QLabel", "GrpBxMessages", "No device connected.",
            {10, 37, 239, 13}, false);
        row("LblMessage2", w.LblMessage2, "QLabel", "GrpBxMessages", "", {10, 53, 239, 13}, false);
    }

    void controls() {
        QFETCH(QWidget*, control);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(bool, takesFocus);
        QFETCH(bool, enabled);

        QCOMPARE(control->objectName(), QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(window->findChild<QWidget*>(control->objectName()), control);
        QCOMPARE(control->metaObject()->className(), kind);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(WindowLayoutTest::caption(control), caption);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE((control->focusPolicy() & Qt::TabFocus) != 0, takesFocus);
        QCOMPARE(control->isEnabled(), enabled);
    }

    void everyControlIsInTheTable() {
        // The published controls and the two dialogs, and nothing else named by the window.
        QSet<QString> named;
        for (const QObject* child : window->findChildren<QObject*>()) {
            if (child->isWidgetType() && !child->objectName().isEmpty() && child->parent() != nullptr &&
                qobject_cast<const QFileDialog*>(child->parent()) == nullptr &&
                (child->parent() == window.get() || child->parent()->parent() == window.get())) {
                named.insert(child->objectName());
            }
        }
        const QSet<QString> published{
            "GrpBxDFUDevices", "LstBxDFUDevices", "GrpBxDeviceInfos", "LblProduct", "LblVersion",
            "StcTxtProd",      "StcTxtVers",      "GrpBxFlashMemory", "BtnWrite",   "BtnRead",
            "ChckBxSector1",   "ChckBxSector2",   "PrgrsBrStatus",    "SvDlgRead",  "GrpBxMessages",
            "LblMessage1",     "LblMessage2",     "OpnDlgWrite",      "LblFlash",   "StcTxtSize"};
        QCOMPARE(named, published);
    }

    void controlSettings() {
        QCOMPARE(window->LstBxDFUDevices->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!window->LstBxDFUDevices->isSortingEnabled());
        for (QLabel* text : {window->StcTxtProd, window->StcTxtVers, window->StcTxtSize}) {
            QCOMPARE(text->frameShape(), QFrame::Panel);
            QCOMPARE(text->frameShadow(), QFrame::Sunken);
        }
        for (QLabel* line : {window->LblMessage1, window->LblMessage2}) {
            QCOMPARE(line->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            QVERIFY(!line->wordWrap());
        }
        // Device strings and messages are never read as markup.
        for (QLabel* label :
             {window->LblProduct, window->LblVersion, window->LblFlash, window->StcTxtProd,
              window->StcTxtVers, window->StcTxtSize, window->LblMessage1, window->LblMessage2}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(window->PrgrsBrStatus->orientation(), Qt::Horizontal);
        QVERIFY(!window->PrgrsBrStatus->isTextVisible());
    }

    void initialState() {
        QCOMPARE(window->LstBxDFUDevices->count(), 0);
        QCOMPARE(window->selectedDeviceRow(), -1);
        QCOMPARE(window->LblMessage1->text(), QStringLiteral("No device connected."));
        QCOMPARE(window->LblMessage2->text(), QString());
        for (QCheckBox* box : {window->ChckBxSector1, window->ChckBxSector2}) {
            QVERIFY(!box->isEnabled());
            QVERIFY(!box->isChecked());
        }
        QCOMPARE(window->PrgrsBrStatus->minimum(), 0);
        QCOMPARE(window->PrgrsBrStatus->maximum(), 0);
        QCOMPARE(window->PrgrsBrStatus->value(), 0);
    }

    void progressBarStartsEmpty() {
        // Qt draws a moving "busy" bar for minimum = maximum = 0; this bar must show nothing filled.
        const QImage picture = window->PrgrsBrStatus->grab().toImage();
        const QColor highlight = window->PrgrsBrStatus->palette().color(QPalette::Highlight);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                QVERIFY2(picture.pixelColor(x, y) != highlight,
                         qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        }
    }

    void windowFrame() {
        QCOMPARE(window->windowTitle(), QStringLiteral("Vondrel V0.0"));
        QCOMPARE(window->size(), QSize(489, 252));
        QCOMPARE(window->minimumSize(), QSize(489, 252));
        QCOMPARE(window->maximumSize(), QSize(489, 252));
        QCOMPARE(window->pos(), QPoint(358, 32));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    }

    void windowCannotBeResized() {
        // The window manager reads the same fixed size from the window's size hints.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->resize(800, 600);
        QCOMPARE(window->size(), QSize(489, 252));
        QCOMPARE(window->QWidget::windowHandle()->minimumSize(), QSize(489, 252));
        QCOMPARE(window->QWidget::windowHandle()->maximumSize(), QSize(489, 252));
    }

    void tabOrder() {
        // Within the window's focus chain, the controls that take focus with the Tab key, in order:
        // Write comes before Read although it stands below it.
        QList<QWidget*> order;
        for (QWidget* widget = window->nextInFocusChain(); widget != window.get();
             widget = widget->nextInFocusChain()) {
            if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->window() == window.get()) {
                order.append(widget);
            }
        }
        const QList<QWidget*> expected{window->LstBxDFUDevices, window->BtnWrite, window->BtnRead,
                                       window->ChckBxSector1, window->ChckBxSector2};
        QCOMPARE(order, expected);
    }

    void tabKeyMovesThroughTheEnabledControls() {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->LstBxDFUDevices->setFocus();
        QTest::keyClick(window->LstBxDFUDevices, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->BtnWrite);
        QTest::keyClick(window->BtnWrite, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->BtnRead);
        // The check boxes are disabled at start, so the focus goes round to the list.
        QTest::keyClick(window->BtnRead, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->LstBxDFUDevices);
    }

    void icon() {
        const QIcon icon = window->windowIcon();
        QVERIFY(!icon.isNull());
        const QImage image(QStringLiteral(":/icons/vondrel.xpm"));
        QCOMPARE(image.size(), QSize(32, 32));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    }

    void iconPngIsTheXpmRendered() {
        // The packaging installs the PNG; it must show the drawing of the XPM source.
        const QImage source =
            QImage(QStringLiteral(VONDREL_ICON_FOLDER "/vondrel.xpm")).convertToFormat(QImage::Format_ARGB32);
        const QImage rendered = QImage(QStringLiteral(VONDREL_ICON_FOLDER "/vondrel-32.png"))
                                    .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(source.size(), QSize(32, 32));
        QCOMPARE(rendered, source);
    }
};

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
