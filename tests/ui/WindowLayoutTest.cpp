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
#include <string_view>

#include "DesignText.h"
#include "form/FormDesign.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

// Checks the main window, as it opens with no device attached, against the form design tables.
// Each row of controls_data pairs a widget member with the kind, parent, caption, rectangle, focus
// and enabled state taken from form::kControls, and controls compares them one by one. One window
// is built in initTestCase, after the classic look is applied and the simulated bus is activated,
// and every slot reads that same window. Slots that show it or move focus therefore leave it shown
// and focused for the slots after them. Further slots check the set of named children, widget
// settings, starting values, the fixed frame, the tab chain and the icon files.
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
        // Any other kind, such as the list or the progress bar, yields an empty string, so its
        // design caption must be empty too.
        return {};
    }

    // The design's window rectangle gives the client size that windowFrame and
    // windowCannotBeResized expect as size, minimum and maximum alike.
    static QSize clientSize() { return {form::kWindow.rect.width, form::kWindow.rect.height}; }

    // The window's member that holds each control.
    struct Member {
        form::ControlId id;
        QWidget* widget;
    };

    // The eighteen pairs are written out by hand and rebuilt on each call. A control added to
    // form::kControls without an entry here fails the count check in controls_data.
    QList<Member> members() const {
        using form::ControlId;
        ui::TFrmMain& w = *window;
        return {{ControlId::GrpBxDFUDevices, w.GrpBxDFUDevices},
                {ControlId::LstBxDFUDevices, w.LstBxDFUDevices},
                {ControlId::GrpBxDeviceInfos, w.GrpBxDeviceInfos},
                {ControlId::LblProduct, w.LblProduct},
                {ControlId::LblVersion, w.LblVersion},
                {ControlId::StcTxtProd, w.StcTxtProd},
                {ControlId::StcTxtVers, w.StcTxtVers},
                {ControlId::GrpBxFlashMemory, w.GrpBxFlashMemory},
                {ControlId::BtnWrite, w.BtnWrite},
                {ControlId::BtnRead, w.BtnRead},
                {ControlId::ChckBxSector1, w.ChckBxSector1},
                {ControlId::ChckBxSector2, w.ChckBxSector2},
                {ControlId::PrgrsBrStatus, w.PrgrsBrStatus},
                {ControlId::GrpBxMessages, w.GrpBxMessages},
                {ControlId::LblMessage1, w.LblMessage1},
                {ControlId::LblMessage2, w.LblMessage2},
                {ControlId::LblFlash, w.LblFlash},
                {ControlId::StcTxtSize, w.StcTxtSize}};
    }

    // Linear search over members(). An id with no entry yields nullptr, which controls rejects
    // with its first QVERIFY.
    QWidget* memberOf(form::ControlId id) const {
        for (const Member& member : members()) {
            if (member.id == id) {
                return member.widget;
            }
        }
        return nullptr;
    }

    // The result is compared with metaObject()->className(), so each string must be the full class
    // name, namespace included. Three design kinds share QLabel.
    static QString qtClassOf(form::Kind kind) {
        switch (kind) {
            case form::Kind::GroupBox:
                return QStringLiteral("QGroupBox");
            case form::Kind::ListBox:
                // A list widget that also tells a click on the selected row from a row made current by
                // focus.
                return QStringLiteral("ui::DeviceListBox");
            case form::Kind::Label:
            case form::Kind::StaticText:
            case form::Kind::MessageLine:
                return QStringLiteral("QLabel");
            case form::Kind::Button:
                return QStringLiteral("QPushButton");
            case form::Kind::CheckBox:
                return QStringLiteral("QCheckBox");
            case form::Kind::ProgressBar:
                return QStringLiteral("QProgressBar");
        }
        // Reached only for a Kind value not listed above. The empty string matches no class name,
        // so such a control fails in controls.
        return {};
    }

  private slots:
    // The look is applied and the bus activated before the window is built, so construction
    // already sees the final style and no device.
    void initTestCase() {
        ui::applyClassicLook();
        // The offscreen screen has the design density, so every geometry below is the design's.
        QCOMPARE(ui::screenScale(), 1.0);
        // No device attached: the window as it opens then is the window as designed.
        qv8dfu::sim::SimulatedBus::activate();
        window = std::make_unique<ui::TFrmMain>();
    }

    // Destroys the window while the application object created by QTEST_MAIN still exists.
    void cleanupTestCase() { window.reset(); }

    // One row per design control, tagged with the control's design name. controls later requires
    // that tag to equal the widget's objectName.
    void controls_data() {
        QTest::addColumn<QWidget*>("control");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("takesFocus");
        QTest::addColumn<bool>("enabled");

        // Guards members() against falling behind the design table; a missing entry would
        // otherwise only show up as a null control.
        QCOMPARE(members().size(), qsizetype{form::kControls.size()});
        for (const form::ControlDesign& design : form::kControls) {
            // A control without a design parent sits directly on the window, so its expected
            // parent name is the window's own design name.
            const std::string_view parent =
                design.parent ? form::control(*design.parent).name : form::kWindow.name;
            const form::Rect& rect = design.rect;
            // The check boxes start disabled.
            QTest::newRow(designText(design.name).toLatin1().constData())
                << memberOf(design.id) << qtClassOf(design.kind) << designText(parent)
                << designText(design.caption) << QRect(rect.left, rect.top, rect.width, rect.height)
                << form::takesFocus(design.kind) << (design.kind != form::Kind::CheckBox);
        }
    }

    void controls() {
        QFETCH(QWidget*, control);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(bool, takesFocus);
        QFETCH(bool, enabled);

        QVERIFY(control != nullptr);
        // The row tag is the design name in Latin-1, so the object name must match it character
        // for character.
        QCOMPARE(control->objectName(), QString::fromLatin1(QTest::currentDataTag()));
        // findChild returns the first child with that name, so this fails if another descendant
        // found earlier carries the same name.
        QCOMPARE(window->findChild<QWidget*>(control->objectName()), control);
        QCOMPARE(control->metaObject()->className(), kind);
        // The parent must be the group box itself, by name, not some inner widget of it.
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(WindowLayoutTest::caption(control), caption);
        QCOMPARE(control->geometry(), geometry);
        // Only the Tab bit of the focus policy is compared; click and wheel focus are not checked.
        QCOMPARE((control->focusPolicy() & Qt::TabFocus) != 0, takesFocus);
        QCOMPARE(control->isEnabled(), enabled);
    }

    // The named widgets one or two levels below the window must be exactly the published controls
    // plus the two file dialogs.
    void everyControlIsInTheTable() {
        // The published controls and the two dialogs, and nothing else named by the window.
        QSet<QString> named;
        for (const QObject* child : window->findChildren<QObject*>()) {
            // A widget counts only if it has a name and its parent is the window or a direct child
            // of it. Children of a QFileDialog are left out, so the dialogs' own named parts stay
            // out of the set.
            if (child->isWidgetType() && !child->objectName().isEmpty() && child->parent() != nullptr &&
                qobject_cast<const QFileDialog*>(child->parent()) == nullptr &&
                (child->parent() == window.get() || child->parent()->parent() == window.get())) {
                named.insert(child->objectName());
            }
        }
        // Expected names: the two dialog designs, then each control design name.
        QSet<QString> published{designText(form::kSvDlgRead.name), designText(form::kOpnDlgWrite.name)};
        for (const form::ControlDesign& design : form::kControls) {
            published.insert(designText(design.name));
        }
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
            // Only the horizontal part of the alignment is compared; the vertical part may be
            // anything.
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
        // No percentage text may be drawn over the bar.
        QVERIFY(!window->PrgrsBrStatus->isTextVisible());
    }

    void initialState() {
        QCOMPARE(window->LstBxDFUDevices->count(), 0);
        // -1 is the value for no selected row.
        QCOMPARE(window->selectedDeviceRow(), -1);
        QCOMPARE(window->LblMessage1->text(), QStringLiteral("No device connected."));
        QCOMPARE(window->LblMessage2->text(), QString());
        for (QCheckBox* box : {window->ChckBxSector1, window->ChckBxSector2}) {
            QVERIFY(!box->isEnabled());
            QVERIFY(!box->isChecked());
        }
        QCOMPARE(window->PrgrsBrStatus->minimum(), 0);
        // The range 0..0 is what progressBarStartsEmpty then checks for.
        QCOMPARE(window->PrgrsBrStatus->maximum(), 0);
        QCOMPARE(window->PrgrsBrStatus->value(), 0);
    }

    void progressBarStartsEmpty() {
        // Qt draws a moving "busy" bar for minimum = maximum = 0; this bar must show nothing filled.
        const QImage picture = window->PrgrsBrStatus->grab().toImage();
        // Every pixel of the freshly grabbed bar is compared with the palette's highlight colour.
        // The first exact match fails and reports its coordinates.
        const QColor highlight = window->PrgrsBrStatus->palette().color(QPalette::Highlight);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                QVERIFY2(picture.pixelColor(x, y) != highlight,
                         qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        }
    }

    void windowFrame() {
        QCOMPARE(window->objectName(), designText(form::kWindow.name));
        QCOMPARE(window->windowTitle(), designText(form::kWindow.caption));
        // Size, minimum and maximum all equal the design's client size, which fixes the size.
        QCOMPARE(window->size(), clientSize());
        QCOMPARE(window->minimumSize(), clientSize());
        QCOMPARE(window->maximumSize(), clientSize());
        // The position is the design rectangle's left and top.
        QCOMPARE(window->pos(), QPoint(form::kWindow.rect.left, form::kWindow.rect.top));
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // With CustomizeWindowHint set, the listed hints replace the platform's default title-bar
        // buttons. That is how the maximize button can be left out.
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    }

    void windowCannotBeResized() {
        // The window manager reads the same fixed size from the window's size hints.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A larger size is asked for; the equal minimum and maximum hold it at the design size.
        window->resize(800, 600);
        QCOMPARE(window->size(), clientSize());
        // Qualified with QWidget:: because TFrmMain has its own windowHandle returning a platform
        // handle. This call reaches the QWindow.
        QCOMPARE(window->QWidget::windowHandle()->minimumSize(), clientSize());
        QCOMPARE(window->QWidget::windowHandle()->maximumSize(), clientSize());
    }

    void tabOrder() {
        // Within the window's focus chain, the controls that take focus with the Tab key, in order:
        // Write comes before Read although it stands below it.
        QList<QWidget*> order;
        // Walks the focus chain once round, from the window back to it. Widgets of other top-level
        // windows, such as the file dialogs, are dropped by the window() test.
        for (QWidget* widget = window->nextInFocusChain(); widget != window.get();
             widget = widget->nextInFocusChain()) {
            if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->window() == window.get()) {
                order.append(widget);
            }
        }
        QList<QWidget*> expected;
        // The expected order is the design table's order, filtered to the kinds that take focus.
        // The table's order therefore defines the tab order.
        for (const form::ControlDesign& design : form::kControls) {
            if (form::takesFocus(design.kind)) {
                expected.append(memberOf(design.id));
            }
        }
        QCOMPARE(order, expected);
    }

    void tabKeyMovesThroughTheEnabledControls() {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Focus starts on the list so the three Tab presses cover the whole enabled cycle.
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
        // The window icon is only checked for being present. The XPM resource is loaded on its own
        // and must be 32 by 32 with at most 16 distinct colours.
        const QImage image(QStringLiteral(":/icons/vondrel.xpm"));
        QCOMPARE(image.size(), QSize(32, 32));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        // On failure, the message gives the number of colours found.
        QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    }

    void iconPngIsTheXpmRendered() {
        // The packaging installs the PNG; it must show the drawing of the XPM source.
        const QImage source =
            QImage(QStringLiteral(VONDREL_ICON_FOLDER "/vondrel.xpm")).convertToFormat(QImage::Format_ARGB32);
        // Both images come from the folder named by VONDREL_ICON_FOLDER and are converted to
        // ARGB32. QImage equality also compares format, so only the pixels decide.
        const QImage rendered = QImage(QStringLiteral(VONDREL_ICON_FOLDER "/vondrel-32.png"))
                                    .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(source.size(), QSize(32, 32));
        QCOMPARE(rendered, source);
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order, so
// state left by earlier slots carries over.
QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
