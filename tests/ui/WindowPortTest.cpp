// SPDX-License-Identifier: MIT
// The window port of the main window: texts, progress, device rows, sector boxes, what Update paints,
// the file dialogs and the error boxes.
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "DesignText.h"
#include "ModalAnswer.h"
#include "form/FormDesign.h"
#include "platform/WindowMessages.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

using device::Sector;
using logic::InfoField;
using PortCall = std::function<void(ui::TFrmMain&)>;
// Drives the main window's port methods directly and checks what each leaves in the widgets, the
// paints and the dialogs. init builds a fresh window for each test with the simulated bus active,
// and cleanup destroys it. Data rows carry the calls to make as a PortCall, which
// Q_DECLARE_METATYPE lets QTest store in a column. Paint checks settle the window, install a
// PaintCounter, apply a change and compare the controls painted by the next Update. Dialog checks
// either replace the modal run through setModalRunner or let the real dialog run while a
// ModalAnswer acts on it.
Q_DECLARE_METATYPE(PortCall)

namespace {

// Counts the paint events of a window's controls, each under the name of the published control it
// belongs to (a list's viewport counts for the list), and the window's own under "FrmMain".
class PaintCounter : public QObject {
  public:
    // The filter goes on the window and on each descendant whose window() is this window. The file
    // dialogs, being windows of their own, and their children are not counted. Widgets created
    // after construction are not watched.
    explicit PaintCounter(QWidget& window) : window_(window) {
        window.installEventFilter(this);
        for (QWidget* child : window.findChildren<QWidget*>()) {
            if (child->window() == &window) {
                child->installEventFilter(this);
            }
        }
    }

    // The names of the controls painted since the last call.
    QStringList takePainted() {
        // The set keeps each name once; sorting makes the result comparable with the
        // alphabetically written expected lists.
        QStringList names = painted_.values();
        names.sort();
        painted_.clear();
        return names;
    }

  protected:
    // Returning false lets the paint event go on to the widget, so counting changes nothing on
    // screen.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted_.insert(controlOf(static_cast<QWidget*>(watched)));
        }
        return false;
    }

  private:
    // Climbs from an unnamed widget, or one whose name starts with qt_, to the first properly
    // named ancestor, stopping at the window. A paint of the list's viewport is thus counted as
    // the list.
    QString controlOf(QWidget* widget) const {
        while (widget != &window_ && widget->parentWidget() != nullptr &&
               (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))) {
            widget = widget->parentWidget();
        }
        return widget->objectName();
    }

    QWidget& window_;
    QSet<QString> painted_;
};

// What the person sees: the window's picture on the (offscreen) screen, as last painted.
QImage onScreen(QWidget& window) {
    // Grabs the window's native surface, which shows only what paint events have drawn so far.
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}

// The window painted afresh, all of it.
QImage paintedAfresh(QWidget& window) {
    // grab renders the whole widget now. Converting to the screen image's format lets QImage
    // equality, which also compares formats, match on pixels alone.
    return window.grab().toImage().convertToFormat(onScreen(window).format());
}

}  // namespace

class WindowPortTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui::TFrmMain> window;

    // Processing events after exposure lets the paints caused by showing finish before a test
    // starts counting.
    void showAndSettle() {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }

  private slots:
    void initTestCase() { ui::applyClassicLook(); }

    // No device attached: the logic leaves the controls alone after creating the window.
    void init() {
        qv8dfu::sim::SimulatedBus::activate();
        window = std::make_unique<ui::TFrmMain>();
    }

    // Destroying the window after each test keeps one test's changes from reaching the next.
    void cleanup() { window.reset(); }

    void textsAreLatin1_data() {
        QTest::addColumn<PortCall>("call");
        QTest::addColumn<QString>("control");
        // Split into two literals so that C is not read as part of the hex escape, which would
        // otherwise become \xB5C.
        const std::string latin1 =
            "Caf\xE9 \xB5"
            "C \xFF\x80 <b>x</b> &y";
        // Each row pairs one text setter with the object name of the label it must fill.
        QTest::newRow("message line 1")
            << PortCall([=](ui::TFrmMain& w) { w.setMessage1(latin1); }) << "LblMessage1";
        QTest::newRow("message line 2")
            << PortCall([=](ui::TFrmMain& w) { w.setMessage2(latin1); }) << "LblMessage2";
        QTest::newRow("product") << PortCall([=](ui::TFrmMain& w) {
            w.setInfoText(InfoField::Product, latin1);
        }) << "StcTxtProd";
        QTest::newRow("version") << PortCall([=](ui::TFrmMain& w) {
            w.setInfoText(InfoField::Version, latin1);
        }) << "StcTxtVers";
        QTest::newRow("size") << PortCall([=](ui::TFrmMain& w) { w.setInfoText(InfoField::Size, latin1); })
                              << "StcTxtSize";
    }

    void textsAreLatin1() {
        QFETCH(PortCall, call);
        QFETCH(QString, control);
        call(*window);
        // One character per byte, bytes above 7Fh as Latin-1, markup and ampersands shown as they are.
        const QString expected = QString::fromUtf8("Caf\u00E9 \u00B5C \u00FF\u0080 <b>x</b> &y");
        QCOMPARE(window->findChild<QLabel*>(control)->text(), expected);
    }

    void deviceRowsKeepTheirDeviceIndex() {
        // The byte C4h in the row name must come out as the character U+00C4.
        window->addDeviceRow("Board \xC4", 0);
        // Device indexes 0, 2, 3 are not the row positions, so the check shows each row keeps the
        // index it was given.
        window->addDeviceRow("Second", 2);
        window->addDeviceRow("Third", 3);
        QCOMPARE(window->deviceRowCount(), 3);
        QCOMPARE(window->LstBxDFUDevices->item(0)->text(), QString::fromUtf8("Board \u00C4"));
        QCOMPARE(window->deviceIndexOfRow(0), 0u);
        QCOMPARE(window->deviceIndexOfRow(1), 2u);
        QCOMPARE(window->deviceIndexOfRow(2), 3u);
        // A row past the last one throws std::out_of_range rather than returning a value.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, window->deviceIndexOfRow(3));
        QCOMPARE(window->selectedDeviceRow(), -1);
        window->selectDeviceRow(1);
        QCOMPARE(window->selectedDeviceRow(), 1);
        QVERIFY(window->LstBxDFUDevices->item(1)->isSelected());
        // Clearing the rows also drops the selection back to -1.
        window->clearDeviceRows();
        QCOMPARE(window->deviceRowCount(), 0);
        QCOMPARE(window->selectedDeviceRow(), -1);
    }

    void sectorBoxes() {
        // From the checks below, the first flag enables the box and the second ticks it.
        window->setSectorBox(Sector::One, true, true);
        window->setSectorBox(Sector::Two, true, false);
        QVERIFY(window->ChckBxSector1->isEnabled() && window->ChckBxSector1->isChecked());
        QVERIFY(window->ChckBxSector2->isEnabled() && !window->ChckBxSector2->isChecked());
        QVERIFY(window->sectorTicked(Sector::One));
        QVERIFY(!window->sectorTicked(Sector::Two));
        // The user may tick an enabled box.
        showAndSettle();
        QTest::mouseClick(window->ChckBxSector2, Qt::LeftButton);
        QVERIFY(window->sectorTicked(Sector::Two));
        // Disabling with an unticked state leaves sectorTicked false even though the user had
        // ticked the box.
        window->setSectorBox(Sector::One, false, false);
        QVERIFY(!window->ChckBxSector1->isEnabled() && !window->sectorTicked(Sector::One));
    }

    void progressFollowsThePort_data() {
        QTest::addColumn<PortCall>("calls");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::newRow("block loop") << PortCall([](ui::TFrmMain& w) {
            w.setProgressMax(512);
            w.setProgressPosition(1);
            w.setProgressPosition(300);
        }) << 512 << 300;
        QTest::newRow("phase end") << PortCall([](ui::TFrmMain& w) {
            w.setProgressMax(512);
            w.setProgressPosition(512);
            w.setProgressPosition(0);
        }) << 512 << 0;
        // A position past the maximum is held at the maximum: 11 becomes 10.
        QTest::newRow("position beyond the maximum") << PortCall([](ui::TFrmMain& w) {
            w.setProgressMax(10);
            w.setProgressPosition(11);
        }) << 10 << 10;
        // Lowering the maximum below the current position pulls the position down with it: 650
        // becomes 40.
        QTest::newRow("maximum below the position") << PortCall([](ui::TFrmMain& w) {
            w.setProgressMax(700);
            w.setProgressPosition(650);
            w.setProgressMax(40);
        }) << 40 << 40;
    }

    void progressFollowsThePort() {
        QFETCH(PortCall, calls);
        QFETCH(int, maximum);
        QFETCH(int, position);
        calls(*window);
        // The minimum stays 0 whatever the calls were.
        QCOMPARE(window->PrgrsBrStatus->minimum(), 0);
        QCOMPARE(window->PrgrsBrStatus->maximum(), maximum);
        QCOMPARE(window->PrgrsBrStatus->value(), position);
    }

    void fullProgressFillsTheBar() {
        window->setProgressMax(3);
        window->setProgressPosition(3);
        const QImage bar = window->PrgrsBrStatus->grab().toImage();
        const QColor highlight = window->PrgrsBrStatus->palette().color(QPalette::Highlight);
        // Along the middle row, skipping two pixels at each end, every pixel must be the highlight
        // colour when the position equals the maximum.
        const int middle = bar.height() / 2;
        for (int x = 2; x < bar.width() - 2; ++x) {
            QCOMPARE(bar.pixelColor(x, middle), highlight);
        }
    }

    void updatePaintsOnlyWhatChanged_data() {
        QTest::addColumn<PortCall>("change");
        QTest::addColumn<QStringList>("painted");
        QTest::newRow("nothing") << PortCall([](ui::TFrmMain&) {}) << QStringList{};
        // These values equal what the window already shows after the test's setup, the starting
        // message and progress 7168/16, so the next Update has nothing to paint.
        QTest::newRow("same texts again") << PortCall([](ui::TFrmMain& w) {
            w.setMessage1("No device connected.");
            w.setMessage2("");
            w.setInfoText(InfoField::Product, "");
            w.setSectorBox(Sector::One, false, false);
            w.setProgressMax(7168);
            w.setProgressPosition(16);
        }) << QStringList{};
        QTest::newRow("message pair") << PortCall([](ui::TFrmMain& w) {
            w.setMessage1("Reading Sector 1 ...");
            w.setMessage2("OK !");
        }) << QStringList{"LblMessage1", "LblMessage2"};
        QTest::newRow("device information") << PortCall([](ui::TFrmMain& w) {
            w.setInfoText(InfoField::Product, "Board");
            w.setInfoText(InfoField::Size, "16kb");
        }) << QStringList{"StcTxtProd", "StcTxtSize"};
        QTest::newRow("sector box") << PortCall([](ui::TFrmMain& w) {
            w.setSectorBox(Sector::Two, true, true);
        }) << QStringList{"ChckBxSector2"};
        QTest::newRow("device row") << PortCall([](ui::TFrmMain& w) { w.addDeviceRow("Board", 0); })
                                    << QStringList{"LstBxDFUDevices"};
        // 7,168 blocks over a bar of 469 pixels: 15 or 16 blocks to a pixel.
        QTest::newRow("progress within a pixel")
            << PortCall([](ui::TFrmMain& w) { w.setProgressPosition(20); }) << QStringList{};
        // 20 is 4 blocks past the setup's 16, less than a pixel's 15.3 blocks. 40 is 24 blocks
        // past it, more than a pixel.
        QTest::newRow("progress by a pixel")
            << PortCall([](ui::TFrmMain& w) { w.setProgressPosition(40); }) << QStringList{"PrgrsBrStatus"};
    }

    void updatePaintsOnlyWhatChanged() {
        QFETCH(PortCall, change);
        QFETCH(QStringList, painted);
        showAndSettle();
        // The baseline progress is set and painted by Update before the counter is installed, so
        // baseline paints are not counted.
        window->setProgressMax(7168);
        window->setProgressPosition(16);
        // Counting starts only after this Update, so each row sees just the effect of its own
        // change.
        window->Update();
        PaintCounter counter(*window);
        change(*window);
        QCOMPARE(counter.takePainted(), QStringList{});  // the port's setters paint nothing themselves
        window->Update();
        QCOMPARE(counter.takePainted(), painted);
        window->Update();
        QCOMPARE(counter.takePainted(), QStringList{});  // a second Update has nothing left to paint
        // Update alone brought the screen up to date: it shows what painting everything would show.
        QCOMPARE(onScreen(*window), paintedAfresh(*window));
    }

    void updateAfterADialogRepaintsAsTheWholeWindowWould() {
        // A dialog has covered the window: the first Update then paints what a repaint of the whole
        // window paints, the next one nothing.
        showAndSettle();
        PaintCounter counter(*window);
        // A forced repaint of the whole window records the set of controls a full paint touches,
        // the window itself included.
        window->repaint();
        const QStringList wholeWindow = counter.takePainted();
        QVERIFY(wholeWindow.contains(QStringLiteral("FrmMain")));
        // The runner returns Rejected without showing anything, so runOpenDialog yields nullopt
        // after going through its dialog path.
        window->setModalRunner([](QDialog&) { return int{QDialog::Rejected}; });
        QCOMPARE(window->runOpenDialog(), std::nullopt);
        // The first Update after the dialog call must paint the same set as the full repaint.
        window->Update();
        QCOMPARE(counter.takePainted(), wholeWindow);
        window->Update();
        QCOMPARE(counter.takePainted(), QStringList{});
    }

    void fileDialogSettings_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("acceptMode");
        QTest::addColumn<QString>("fileName");
        // The accept mode is stored as int because the column is declared int.
        const auto row = [](const char* purpose, const form::FileDialogDesign& design, int acceptMode) {
            QTest::newRow(purpose) << designText(design.name) << designText(design.title) << acceptMode
                                   << designText(design.fileName);
        };
        row("save", form::kSvDlgRead, int{QFileDialog::AcceptSave});
        row("open", form::kOpnDlgWrite, int{QFileDialog::AcceptOpen});
    }

    void fileDialogSettings() {
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        QFETCH(int, acceptMode);
        QFETCH(QString, fileName);
        // The dialog is found among the window's children by its design name.
        const auto* fileDialog = window->findChild<QFileDialog*>(dialog);
        QVERIFY(fileDialog != nullptr);
        QCOMPARE(fileDialog->windowTitle(), title);
        QCOMPARE(int{fileDialog->acceptMode()}, acceptMode);
        // Any name may be chosen, also one of a file that does not exist.
        QCOMPARE(fileDialog->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(fileDialog->defaultSuffix(), designText(form::kDefaultExtension));
        QCOMPARE(fileDialog->nameFilters(), QStringList{designText(form::kFileFilterDescription)});
        // With the Qt widget dialog in use, its child widgets such as fileNameEdit exist for the
        // real-dialog tests below.
        QVERIFY(fileDialog->testOption(QFileDialog::DontUseNativeDialog));
        // Replacing an existing file without asking is exercised by
        // realSaveDialogReplacesAFileWithoutAsking.
        QVERIFY(fileDialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(fileDialog->directory().absolutePath(), QDir::currentPath());
        // The proposed file is the design's file name in the current directory.
        QCOMPARE(fileDialog->selectedFiles(), QStringList{QDir::current().filePath(fileName)});
        QVERIFY(fileDialog->isSizeGripEnabled());
    }

    void answeredDialogGivesTheLocalFileNameAndProposesItNextTime() {
        QTemporaryDir folder;
        // The chosen name has no extension; the expected results carry .s19 added to it.
        const QString chosen = folder.filePath(QString::fromUtf8("Z\u00E4hler"));
        QList<QDialog*> shown;
        QStringList proposed;
        window->setModalRunner([&](QDialog& dialog) {
            auto& fileDialog = dynamic_cast<QFileDialog&>(dialog);
            shown.append(&dialog);
            proposed.append(fileDialog.selectedFiles().value(0));
            fileDialog.selectFile(chosen);
            return int{QDialog::Accepted};
        });
        // encodeName gives the local 8-bit file name bytes, so the non-ASCII character reaches the
        // caller as the file system encoding writes it.
        const QByteArray expected = QFile::encodeName(chosen + QStringLiteral(".s19"));
        QCOMPARE(window->runSaveDialog(), std::optional<std::string>(expected.toStdString()));
        QCOMPARE(window->runSaveDialog(), std::optional<std::string>(expected.toStdString()));
        QCOMPARE(window->runOpenDialog(), std::optional<std::string>(expected.toStdString()));
        // The save dialog object is reused for both save calls, and the open dialog is a different
        // object.
        QCOMPARE(shown, (QList<QDialog*>{window->SvDlgRead, window->SvDlgRead, window->OpnDlgWrite}));
        // The second save proposes the name accepted the first time. The open dialog still
        // proposes its own design name.
        QCOMPARE(proposed, (QStringList{QDir::current().filePath(designText(form::kSvDlgRead.fileName)),
                                        chosen + QStringLiteral(".s19"),
                                        QDir::current().filePath(designText(form::kOpnDlgWrite.fileName))}));
    }

    void cancelledDialogGivesNothing() {
        window->setModalRunner([](QDialog&) { return int{QDialog::Rejected}; });
        QCOMPARE(window->runSaveDialog(), std::nullopt);
        QCOMPARE(window->runOpenDialog(), std::nullopt);
    }

    void realOpenDialogAcceptsAMissingFile() {
        QTemporaryDir folder;
        const QString missing = folder.filePath("missing.s19");
        // ModalAnswer acts on the real modal dialog: it types a path that does not exist and
        // presses Return.
        ModalAnswer answer([&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog == window->OpnDlgWrite);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setText(missing);
            QTest::keyClick(name, Qt::Key_Return);
        });
        QCOMPARE(window->runOpenDialog(),
                 std::optional<std::string>(QFile::encodeName(missing).toStdString()));
        // Confirms the callback really ran, so the result did not come from some other way the
        // dialog closed.
        QVERIFY(answer.answered());
    }

    void openDialogLeavesNoCompletionListBehind_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted with Return") << true;
        QTest::newRow("cancelled") << false;
    }

    // The file name's completer shows its list in a window of its own, which must close with the dialog.
    void openDialogLeavesNoCompletionListBehind() {
        QFETCH(bool, accepted);
        showAndSettle();
        QTemporaryDir folder;
        const QString typed = folder.filePath("Write.s19");
        QPointer<QWidget> completionList;
        ModalAnswer answer([&](QWidget& modal) {
            auto* name = modal.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr && name->completer() != nullptr);
            name->setText(typed);
            // A QPointer turns null if the popup is deleted, so the check below needs the list to
            // still exist and be hidden.
            completionList = name->completer()->popup();
            completionList->show();
            QVERIFY(completionList->isVisible());
            if (accepted) {
                QTest::keyClick(name, Qt::Key_Return);
            } else {
                // The cancel row closes the dialog through reject rather than a key press.
                qobject_cast<QDialog*>(&modal)->reject();
            }
        });
        std::optional<std::string> chosen = window->runOpenDialog();
        QVERIFY(answer.answered());
        QCOMPARE(chosen.has_value(), accepted);
        QVERIFY(!window->OpnDlgWrite->isVisible());
        QVERIFY(completionList != nullptr);
        QVERIFY(!completionList->isVisible());
    }

    void realSaveDialogReplacesAFileWithoutAsking() {
        QTemporaryDir folder;
        const QString existing = folder.filePath("Read.s19");
        QFile file(existing);
        // An empty file is enough to make the name one that already exists.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ModalAnswer answer(
            [&](QWidget& modal) {
                auto* dialog = qobject_cast<QFileDialog*>(&modal);
                QVERIFY(dialog == window->SvDlgRead);
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                name->setText(existing);
                QTest::keyClick(name, Qt::Key_Return);
            },
            std::chrono::seconds(2));
        // An overwrite prompt would stay open until the deadline closes it, and nothing would be chosen.
        QCOMPARE(window->runSaveDialog(),
                 std::optional<std::string>(QFile::encodeName(existing).toStdString()));
    }

    void errorBox() {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        window->setModalRunner([&](QDialog& dialog) {
            auto& box = dynamic_cast<QMessageBox&>(dialog);
            title = box.windowTitle();
            text = box.text();
            icon = box.icon();
            buttons = box.standardButtons();
            return int{QMessageBox::Ok};
        });
        // The message names a file as the file dialogs returned its name.
        const QString name = QString::fromUtf8("Gr\u00F6\u00DFe \u00A7.s19");
        // The message carries the name as local 8-bit bytes, as the file dialogs return names.
        window->showErrorBox("Unexpected end of file in " + QFile::encodeName(name).toStdString() + ".");
        QCOMPARE(title, designText(form::kErrorBoxCaption));
        // The box must decode those bytes back to the same Unicode name.
        QCOMPARE(text, "Unexpected end of file in " + name + ".");
        QCOMPARE(icon, QMessageBox::Critical);
        // Ok is the only standard button.
        QCOMPARE(buttons, QMessageBox::Ok);
    }

    void realErrorBoxIsModalAndClosesWithOk() {
        showAndSettle();
        QString text;
        ModalAnswer answer([&](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            QVERIFY(box != nullptr);
            QCOMPARE(box->windowTitle(), designText(form::kErrorBoxCaption));
            text = box->text();
            // Clicking the real Ok button ends the modal run that showErrorBox started.
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        window->showErrorBox("Something failed.");
        QVERIFY(answer.answered());
        QCOMPARE(text, QStringLiteral("Something failed."));
    }

    void windowIsRegisteredForPostedMessagesWhileItLives() {
        // This is TFrmMain's own windowHandle, a platform handle, not the QWindow.
        const platform::WindowHandle handle = window->windowHandle();
        QVERIFY(handle != 0);
        QVERIFY(platform::PostMessage(handle, {0x0400, 1, 2}));
        // After destruction the same handle no longer accepts posts, so the window unregisters
        // itself when destroyed.
        window.reset();
        QVERIFY(!platform::PostMessage(handle, {0x0400, 1, 2}));
    }
};

// QTEST_MAIN creates the application object and runs the private slots, calling init and cleanup
// around each one.
QTEST_MAIN(WindowPortTest)
#include "WindowPortTest.moc"
