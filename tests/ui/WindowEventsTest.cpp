// SPDX-License-Identifier: MIT
// The main window's events reach the program's logic: creation, posted window messages (from any
// thread), clicks on the device list and the buttons, destruction; and an exception that escapes a
// handler ends in the top-level error box while the window goes on. Observed through the simulated
// loader's log of library calls.
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>

#include "CallLogQueries.h"
#include "DesignText.h"
#include "SimulatedBoardsFixture.h"
#include "form/FormDesign.h"
#include "platform/DeviceNotifications.h"
#include "platform/WindowMessages.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "uQV8DFU.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

using qv8dfu::sim::ApiFunction;

// Each test function starts from the fixture's init, with `bus` set to the activated simulated bus
// and no board attached; cleanup destroys `window` and detaches every board, so the boards
// attached here last only for one test function.
class WindowEventsTest : public SimulatedBoardsFixture {
    Q_OBJECT

    void createWindow() {
        // Built through the fixture's `window` pointer, so cleanup destroys it after each test
        // function.
        window = std::make_unique<ui::TFrmMain>();
        window->show();
        // Waits for exposure, not activation: the tests below that click or type send their input
        // straight to the widget, so the window need not be active.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Clicks the centre of the row's visual rectangle, given in viewport coordinates because the
    // list paints its items in its viewport; the press and release go straight to the viewport
    // rather than through the native window.
    void clickRow(int row) {
        QListWidget* list = window->LstBxDFUDevices;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

  private slots:
    // The window is constructed but never shown, so the row count, selection, size text, ticked
    // sectors and the single enumeration all come from construction alone.
    void formCreateFillsTheWindowBeforeItIsShown() {
        bus->attach();
        ui::TFrmMain created;
        QVERIFY(!created.isVisible());
        QCOMPARE(created.deviceRowCount(), 1);
        QCOMPARE(created.selectedDeviceRow(), 0);
        QCOMPARE(created.StcTxtSize->text(), QStringLiteral("16kb"));
        QVERIFY(created.sectorTicked(device::Sector::One) && created.sectorTicked(device::Sector::Two));
        // One EnumGetNbDevices call and one open of device index 0 show that construction
        // enumerated once and read the first row's device.
        const auto log = bus->callLog();
        QCOMPARE(countCalls(log, ApiFunction::EnumGetNbDevices), 1);
        QCOMPARE(openedIndexes(log), std::vector<std::uint32_t>{0});
    }

    // Each row gives the message and wParam to post, and the expected counts of HandleDeviceChange
    // and EnumGetNbDevices calls; a message that neither handler takes expects no call at all.
    void postedMessagesReachTheirHandlers_data() {
        QTest::addColumn<quint32>("message");
        QTest::addColumn<quint32>("wParam");
        QTest::addColumn<int>("handleDeviceChangeCalls");
        QTest::addColumn<int>("enumerations");
        QTest::newRow("device arrival")
            << quint32{platform::WM_DEVICECHANGE} << quint32{platform::DBT_DEVICEARRIVAL} << 1 << 0;
        QTest::newRow("devices changed") << quint32{WM_DFU_DEVICES_CHANGED} << quint32{0} << 0 << 1;
        QTest::newRow("another message") << quint32{0x0400} << quint32{0} << 0 << 0;
    }

    void postedMessagesReachTheirHandlers() {
        QFETCH(quint32, message);
        QFETCH(quint32, wParam);
        QFETCH(int, handleDeviceChangeCalls);
        QFETCH(int, enumerations);
        createWindow();
        // Clears the calls made while the window was created, so only the posted message's effects
        // are counted.
        bus->clearLog();
        // Posted from another thread, as the device watchers do; handled on the window's thread.
        std::thread poster([&] {
            QVERIFY(platform::PostMessage(window->windowHandle(), {message, wParam, 0}));
        });
        poster.join();
        // Checked right after the poster thread has finished, before the event loop runs: an empty
        // log shows the message was only queued, not handled on the posting thread.
        QCOMPARE(bus->callLog().size(), std::size_t{0});
        // Spins the event loop so the queued message is delivered to the window and handled on its
        // thread.
        QTest::qWait(50);
        const auto log = bus->callLog();
        QCOMPARE(countCalls(log, ApiFunction::HandleDeviceChange), handleDeviceChangeCalls);
        QCOMPARE(countCalls(log, ApiFunction::EnumGetNbDevices), enumerations);
    }

    // The second board is attached after the window exists; QTRY_COMPARE polls until the hot-plug
    // notification has rebuilt the list, first to two rows, then back to one after the detach.
    void hotPlugRebuildsTheList() {
        bus->attach();
        createWindow();
        const qv8dfu::sim::DeviceId second = bus->attach();
        QTRY_COMPARE(window->deviceRowCount(), 2);
        bus->detach(second);
        QTRY_COMPARE(window->deviceRowCount(), 1);
    }

    void clickOnARowReadsThatDevice() {
        // The second device is no DFU loader: the rows show device indexes 0 and 2.
        qv8dfu::sim::DeviceSpec other;
        // A different product id keeps this device out of the list, so bus index 1 has no row and
        // row 1 maps to bus index 2.
        other.productId = 0x1234;
        qv8dfu::sim::DeviceSpec third;
        third.product = "Third Board";
        bus->attach();
        bus->attach(other);
        bus->attach(third);
        createWindow();
        QCOMPARE(window->deviceRowCount(), 2);
        bus->clearLog();
        // Row 1 is the third board: the log shows bus index 2 opened, and the product field shows
        // its name.
        clickRow(1);
        QCOMPARE(openedIndexes(bus->callLog()), std::vector<std::uint32_t>{2});
        QCOMPARE(window->StcTxtProd->text(), QStringLiteral("Third Board"));
        bus->clearLog();
        // Up moves the current row to row 0, which alone reads bus index 0 again.
        QTest::keyClick(window->LstBxDFUDevices, Qt::Key_Up);
        QCOMPARE(openedIndexes(bus->callLog()), std::vector<std::uint32_t>{0});
    }

    // A click on the row already selected reads the device again, once per click: a retry after a
    // failure, or the information of a device that a Write has just rewritten.
    void clickOnTheSelectedRowReadsAgain() {
        bus->attach();
        createWindow();
        QCOMPARE(window->selectedDeviceRow(), 0);
        bus->clearLog();
        clickRow(0);
        QCOMPARE(openedIndexes(bus->callLog()), std::vector<std::uint32_t>{0});
        clickRow(0);
        QCOMPARE(openedIndexes(bus->callLog()), (std::vector<std::uint32_t>{0, 0}));
        QCOMPARE(window->LblMessage2->text(), QStringLiteral("OK !"));
    }

    void focusOnAListWithoutSelectionOpensNothing_data() {
        QTest::addColumn<bool>("byTab");
        QTest::newRow("window shown and activated") << false;
        QTest::newRow("Tab into the list") << true;
    }

    // After a refresh whose descriptor read failed, the list keeps its rows and selects none. The list
    // taking focus then makes a row current, which is no choice of the user's.
    void focusOnAListWithoutSelectionOpensNothing() {
        QFETCH(bool, byTab);
        bus->attach();
        bus->attach();
        // With two boards attached and GetDeviceDescriptor made to fail, the window built below
        // lists one row and selects none, as the next two checks require.
        bus->failCall(ApiFunction::GetDeviceDescriptor, 2, QVDFU_ERROR_IO);
        // Built without createWindow so the row count and empty selection can be checked before
        // the window is shown.
        window = std::make_unique<ui::TFrmMain>();
        QCOMPARE(window->deviceRowCount(), 1);
        QCOMPARE(window->selectedDeviceRow(), -1);
        bus->clearLog();

        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        if (byTab) {
            // The sector box is enabled and focused so that a Tab from it moves the focus into the
            // list by the window's tab order.
            window->ChckBxSector2->setEnabled(true);
            window->ChckBxSector2->setFocus();
            QTRY_VERIFY(window->ChckBxSector2->hasFocus());
            QTest::keyClick(window->ChckBxSector2, Qt::Key_Tab);
        } else {
            window->LstBxDFUDevices->setFocus();
        }
        QTRY_VERIFY(window->LstBxDFUDevices->hasFocus());
        QCOMPARE(openedIndexes(bus->callLog()), std::vector<std::uint32_t>{});
        QCOMPARE(window->selectedDeviceRow(), -1);
        QCOMPARE(window->LblMessage1->text(), QStringLiteral("QVDFU_GetDeviceDescriptor command failed."));

        // Choosing the row with a key is the user's choice.
        QTest::keyClick(window->LstBxDFUDevices, Qt::Key_Space);
        // Space selects the current row, and that choice reads bus index 0.
        QCOMPARE(openedIndexes(bus->callLog()), std::vector<std::uint32_t>{0});
    }

    // selectDeviceRow changes the selection from the program: an empty log after two calls shows
    // that no read handler ran.
    void selectingThroughThePortRunsNoHandler() {
        bus->attach();
        bus->attach();
        createWindow();
        bus->clearLog();
        window->selectDeviceRow(1);
        window->selectDeviceRow(0);
        QCOMPARE(bus->callLog().size(), std::size_t{0});
    }

    // Each row pairs a button's object name with the object name of the dialog its click must
    // open.
    void buttonsRunTheirOperations_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Read") << "BtnRead"
                              << "SvDlgRead";
        QTest::newRow("Write") << "BtnWrite"
                               << "OpnDlgWrite";
    }

    void buttonsRunTheirOperations() {
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        bus->attach();
        createWindow();
        QStringList shown;
        // Rejects every dialog and records its object name, so the operation stops at its file
        // dialog; the single open of index 0 still shows the click reached the device.
        window->setModalRunner([&](QDialog& modal) {
            shown.append(modal.objectName());
            return int{QDialog::Rejected};
        });
        bus->clearLog();
        QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(shown, QStringList{dialog});
        QCOMPARE(openedIndexes(bus->callLog()), std::vector<std::uint32_t>{0});
    }

    // A whole Write, then a whole Read, clicked in the window with the file dialogs answered: the board
    // holds the file's data, the saved file is the written one, and the window shows the end of each.
    void writeThenReadThroughTheWindow() {
        bus->attach();
        createWindow();
        QTemporaryDir folder;
        const QString written = folder.filePath(QStringLiteral("Write.s19"));
        const QString read = folder.filePath(QStringLiteral("Read.s19"));
        // One S19 data record of eight bytes, 01 to 08, at address E000h, then the end record.
        QVERIFY(writeFile(written, "S10BE0000102030405060708F0\r\nS9030000FC"));
        // With only Sector 1 ticked, the Write covers one sector and reports "Writing Sector
        // 1...".
        window->ChckBxSector2->setChecked(false);
        QString answer = written;
        // The runner keeps a reference to `answer` and reads it when each dialog runs, so setting
        // it to `read` before the Read click makes the save dialog pick the other file; `answer`
        // must outlive both clicks.
        answerFileDialogs(answer);

        QTest::mouseClick(window->BtnWrite, Qt::LeftButton);
        QCOMPARE(window->LblMessage1->text(), QStringLiteral("Writing Sector 1..."));
        QCOMPARE(window->LblMessage2->text(), QStringLiteral("OK !"));
        QCOMPARE(window->PrgrsBrStatus->value(), 0);
        // Nine bytes are read back: the eight written ones, then 0xFF, showing the byte after the
        // data stays erased.
        QCOMPARE(bus->memory(bus->attached().front(), 0xE000, 9),
                 (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0xFF}));

        answer = read;
        QTest::mouseClick(window->BtnRead, Qt::LeftButton);
        QCOMPARE(window->LblMessage1->text(), QStringLiteral("Saving into S19 file..."));
        QCOMPARE(window->LblMessage2->text(), QStringLiteral("OK !"));
        QFile saved(read);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QCOMPARE(text.size(), 9738);
        // The first record has count byte 23h, that is 35: 2 address bytes, 32 data bytes and a
        // checksum; the 32 data bytes are the 8 written ones followed by 24 erased 0xFF bytes.
        QVERIFY(text.startsWith(QByteArray("S123E0000102030405060708") + QByteArray("FF").repeated(24)));
    }

    void escapedErrorIsShownAndTheWindowGoesOn() {
        bus->attach();
        createWindow();
        QTemporaryDir folder;
        const QString missing = folder.filePath(QStringLiteral("missing.s19"));
        QStringList shown;
        window->setModalRunner([&](QDialog& modal) {
            if (auto* files = qobject_cast<QFileDialog*>(&modal)) {
                shown.append(files->objectName());
                files->selectFile(missing);
                return int{QDialog::Accepted};
            }
            // Any modal that is not a file dialog must be a message box; the reference
            // dynamic_cast throws std::bad_cast otherwise.
            auto& box = dynamic_cast<QMessageBox&>(modal);
            shown.append(box.windowTitle() + QStringLiteral(": ") + box.text());
            // Records a mismatch instead of failing here, so the comparison below shows it among
            // the recorded entries.
            if (box.icon() != QMessageBox::Critical || box.standardButtons() != QMessageBox::Ok) {
                shown.append(QStringLiteral("not an error box"));
            }
            return int{QMessageBox::Ok};
        });
        QTest::mouseClick(window->BtnWrite, Qt::LeftButton);
        // Expected: the Write's file dialog, then the top-level box titled with the program name
        // reporting the missing file.
        QCOMPARE(shown, (QStringList{designText(form::kOpnDlgWrite.name),
                                     designText(form::kProgramName) + ": Cannot open file " + missing}));
        // The device was closed on the way out, and the window still answers its buttons.
        QCOMPARE(countCalls(bus->callLog(), ApiFunction::Open),
                 countCalls(bus->callLog(), ApiFunction::Close));
        shown.clear();
        // A second click must reach the file dialog again, showing the window still handles its
        // buttons after the escaped error.
        QTest::mouseClick(window->BtnWrite, Qt::LeftButton);
        QCOMPARE(shown.value(0), designText(form::kOpnDlgWrite.name));
    }

    // A negative size means the chosen file is never created, so the Write fails to open it; 1024
    // * 1024 + 1 is one byte over 1 MiB.
    void errorBoxesNameANonAsciiFileAsWritten_data() {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("shown");
        // The reader's fault, in its own error box.
        QTest::newRow("larger than 1 MiB")
            << qint64{1024 * 1024 + 1} << designText(form::kErrorBoxCaption) + ": The file %1 is larger than";
        // The file error that no handler catches, in the top-level error box.
        QTest::newRow("missing") << qint64{-1} << designText(form::kProgramName) + ": Cannot open file %1";
    }

    void errorBoxesNameANonAsciiFileAsWritten() {
        QFETCH(qint64, fileSize);
        QFETCH(QString, shown);
        bus->attach();
        createWindow();
        QTemporaryDir folder;
        // A name with non-ASCII letters, which each error box must show exactly as it was chosen.
        const QString chosen = folder.filePath(QString::fromUtf8("Gr\u00F6\u00DFe.s19"));
        if (fileSize >= 0) {
            QFile file(chosen);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Extends the empty file to `fileSize` bytes; the content does not matter, only the
            // size the reader checks.
            QVERIFY(file.resize(fileSize));
        }
        QStringList boxes;
        window->setModalRunner([&](QDialog& modal) {
            if (auto* files = qobject_cast<QFileDialog*>(&modal)) {
                files->selectFile(chosen);
                return int{QDialog::Accepted};
            }
            auto& box = dynamic_cast<QMessageBox&>(modal);
            boxes.append(box.windowTitle() + QStringLiteral(": ") + box.text());
            return int{QMessageBox::Ok};
        });
        QTest::mouseClick(window->BtnWrite, Qt::LeftButton);
        QCOMPARE(boxes.size(), 1);
        // Only the beginning is compared, with the chosen path put in place of %1; the box's text
        // may go on after it.
        QVERIFY2(boxes.front().startsWith(shown.arg(chosen)), qPrintable(boxes.front()));
    }

    void destroyingTheWindowClosesAStillOpenDeviceOnce_data() {
        QTest::addColumn<bool>("closeFails");
        QTest::addColumn<int>("closeCalls");
        // When the close at creation fails, the device stays open and destruction must close it
        // exactly once; otherwise destruction makes no call.
        QTest::newRow("device left open by a failed close") << true << 1;
        QTest::newRow("no device open") << false << 0;
    }

    void destroyingTheWindowClosesAStillOpenDeviceOnce() {
        QFETCH(bool, closeFails);
        QFETCH(int, closeCalls);
        bus->attach();
        if (closeFails) {
            // The information read at creation cannot close its device.
            bus->failCall(ApiFunction::Close, 1, QVDFU_ERROR_IO);
        }
        createWindow();
        bus->clearLog();
        // Destroys the window; after the cleared log, only the calls made by destruction are
        // recorded.
        window.reset();
        const auto log = bus->callLog();
        QCOMPARE(countCalls(log, ApiFunction::Close), closeCalls);
        // A log size equal to the Close count shows that Close is the only call destruction makes.
        QCOMPARE(static_cast<int>(log.size()), closeCalls);
    }
};

// Creates the application and runs every private slot of the test class and its fixture, with
// initTestCase once and init and cleanup around each test function.
QTEST_MAIN(WindowEventsTest)
#include "WindowEventsTest.moc"
