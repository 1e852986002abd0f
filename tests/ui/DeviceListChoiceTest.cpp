// SPDX-License-Identifier: MIT
// The device list reads the device of the row that the user chooses, whatever the input: a press, a drag
// over the rows or off the list, a release elsewhere, keys, modifier keys, a click on the selected row.
// The selected row is always the row whose device was read last, and once a row is selected the user
// cannot leave the list without one. Mouse and keys reach the window as the window system delivers
// them; two simulated boards of different flash sizes tell the rows' information apart.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <memory>

#include "CallLogQueries.h"
#include "SimulatedBoardsFixture.h"
#include "qv8dfu/sim/SimulatedBus.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

namespace {

// Where an input of the mouse lands.
enum class Place { Row0, Row1, BelowTheRows, FlashLabel };

// One input of the user's.
struct Input {
    enum class Kind { Press, Move, Release, DoubleClick, Key } kind;
    Place place = Place::Row0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::Key key = Qt::Key_unknown;
};

Input press(Place place, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
            Qt::MouseButton button = Qt::LeftButton) {
    return {Input::Kind::Press, place, modifiers, button};
}
Input move(Place place) {
    return {Input::Kind::Move, place};
}
Input release(Place place, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton) {
    return {Input::Kind::Release, place, modifiers, button};
}
Input doubleClick(Place place) {
    return {Input::Kind::DoubleClick, place};
}
Input key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {Input::Kind::Key, Place::Row0, modifiers, Qt::NoButton, key};
}

// The two boards, in the rows they get.
struct Board {
    const char* product;
    unsigned flashKb;
    const char* sizeText;
};
constexpr Board kBoards[] = {{"Small Board", 16, "16kb"}, {"Large Board", 60, "60kb"}};

}  // namespace

Q_DECLARE_METATYPE(Input)

class DeviceListChoiceTest : public SimulatedBoardsFixture {
    Q_OBJECT

    // Opens a window over both boards. True when it is shown and active, with row 0 selected and read as
    // the start leaves it.
    bool openWindowOverTwoBoards() {
        for (const Board& board : kBoards) {
            qv8dfu::sim::DeviceSpec spec;
            spec.product = board.product;
            spec.flashKb = board.flashKb;
            bus->attach(spec);
        }
        window = std::make_unique<ui::TFrmMain>();
        window->show();
        return QTest::qWaitForWindowActive(window.get()) && window->deviceRowCount() == 2 &&
               window->selectedDeviceRow() == 0 && unreadSelection().isEmpty();
    }

    QPoint windowPoint(Place place) const {
        QListWidget* list = window->LstBxDFUDevices;
        switch (place) {
            case Place::Row0:
            case Place::Row1: {
                const QRect row = list->visualItemRect(list->item(place == Place::Row0 ? 0 : 1));
                return list->viewport()->mapTo(window.get(), row.center());
            }
            case Place::BelowTheRows: {
                const QRect last = list->visualItemRect(list->item(1));
                const QPoint below(last.center().x(), (last.bottom() + list->viewport()->height()) / 2);
                return list->viewport()->mapTo(window.get(), below);
            }
            case Place::FlashLabel:
                return window->LblFlash->mapTo(window.get(), window->LblFlash->rect().center());
        }
        return {};
    }

    // Sent to the window's native window, so that Qt routes them as the user's: a press grabs the mouse
    // for the widget under it, and the move and the release that follow go to that widget wherever they
    // land; keys go to the widget with the focus.
    void send(const Input& input) {
        QWindow* native = window->QWidget::windowHandle();
        switch (input.kind) {
            case Input::Kind::Press:
                QTest::mousePress(native, input.button, input.modifiers, windowPoint(input.place));
                break;
            case Input::Kind::Move:
                QTest::mouseMove(native, windowPoint(input.place));
                break;
            case Input::Kind::Release:
                QTest::mouseRelease(native, input.button, input.modifiers, windowPoint(input.place));
                break;
            case Input::Kind::DoubleClick:
                QTest::mouseDClick(native, input.button, input.modifiers, windowPoint(input.place));
                break;
            case Input::Kind::Key:
                QTest::keyClick(native, input.key, input.modifiers);
                break;
        }
    }

    // What keeps the selected row from being the row whose device was read last, successfully (the
    // information fields show its board, the message lines those of its information read); empty when
    // nothing does.
    QString unreadSelection() const {
        const int row = window->selectedDeviceRow();
        if (row < 0) {
            return QStringLiteral("no row is selected");
        }
        const std::vector<std::uint32_t> opened = openedIndexes(bus->callLog());
        if (opened.empty() || opened.back() != window->deviceIndexOfRow(row)) {
            return QStringLiteral("row %1 is selected, another device was read last").arg(row);
        }
        const QStringList shown{window->StcTxtProd->text(), window->StcTxtSize->text(),
                                window->LblMessage1->text(), window->LblMessage2->text()};
        const QStringList expected{
            QString::fromLatin1(kBoards[row].product), QString::fromLatin1(kBoards[row].sizeText),
            QStringLiteral("Reading device %1 informations...").arg(row), QStringLiteral("OK !")};
        if (shown != expected) {
            return QStringLiteral("row %1 is selected, the window shows %2").arg(row).arg(shown.join(" | "));
        }
        return {};
    }

  private slots:
    void everyInputLeavesTheReadRowSelected_data() {
        QTest::addColumn<QList<Input>>("inputs");
        QTest::addColumn<QList<int>>("reads");  // the rows read by the inputs, in order
        QTest::addColumn<int>("selected");

        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        QTest::newRow("press on row 1, drag off the list, release over the Flash field")
            << QList<Input>{press(Place::Row1), move(Place::FlashLabel), release(Place::FlashLabel)}
            << QList<int>{1} << 1;
        QTest::newRow("press on row 1, release over row 0")
            << QList<Input>{press(Place::Row1), move(Place::Row0), release(Place::Row0)} << QList<int>{1, 0}
            << 0;
        QTest::newRow("press on the selected row, drag to row 1")
            << QList<Input>{press(Place::Row0), move(Place::Row1), release(Place::Row1)} << QList<int>{1}
            << 1;
        QTest::newRow("press on the selected row, drag to row 1 and back")
            << QList<Input>{press(Place::Row0), move(Place::Row1), move(Place::Row0), release(Place::Row0)}
            << QList<int>{1, 0} << 0;
        QTest::newRow("drag from row 1 below the rows")
            << QList<Input>{press(Place::Row1), move(Place::BelowTheRows), release(Place::BelowTheRows)}
            << QList<int>{1} << 1;
        QTest::newRow("click on the selected row")
            << QList<Input>{press(Place::Row0), release(Place::Row0)} << QList<int>{0} << 0;
        QTest::newRow("click on row 1")
            << QList<Input>{press(Place::Row1), release(Place::Row1)} << QList<int>{1} << 1;
        QTest::newRow("Ctrl+click on the selected row")
            << QList<Input>{press(Place::Row0, ctrl), release(Place::Row0, ctrl)} << QList<int>{0} << 0;
        QTest::newRow("Ctrl+click on row 1, then on it again")
            << QList<Input>{press(Place::Row1, ctrl), release(Place::Row1, ctrl), press(Place::Row1, ctrl),
                            release(Place::Row1, ctrl)}
            << QList<int>{1, 1} << 1;
        QTest::newRow("Shift+click on row 1")
            << QList<Input>{press(Place::Row1, Qt::ShiftModifier), release(Place::Row1, Qt::ShiftModifier)}
            << QList<int>{1} << 1;
        QTest::newRow("right button on row 1") << QList<Input>{press(Place::Row1, {}, Qt::RightButton),
                                                               release(Place::Row1, {}, Qt::RightButton)}
                                               << QList<int>{1} << 1;
        QTest::newRow("double-click on row 1")
            << QList<Input>{doubleClick(Place::Row1)} << QList<int>{1} << 1;
        QTest::newRow("click below the rows")
            << QList<Input>{press(Place::BelowTheRows), release(Place::BelowTheRows)} << QList<int>{} << 0;
        QTest::newRow("Ctrl+Space") << QList<Input>{key(Qt::Key_Space, ctrl)} << QList<int>{} << 0;
        QTest::newRow("Down, Ctrl+Space, Up")
            << QList<Input>{key(Qt::Key_Down), key(Qt::Key_Space, ctrl), key(Qt::Key_Up)} << QList<int>{1, 0}
            << 0;
        QTest::newRow("Ctrl+Down, Ctrl+Space")
            << QList<Input>{key(Qt::Key_Down, ctrl), key(Qt::Key_Space, ctrl)} << QList<int>{1} << 1;
        QTest::newRow("End, Space, Home")
            << QList<Input>{key(Qt::Key_End), key(Qt::Key_Space), key(Qt::Key_Home)} << QList<int>{1, 0} << 0;
    }

    void everyInputLeavesTheReadRowSelected() {
        QFETCH(QList<Input>, inputs);
        QFETCH(QList<int>, reads);
        QFETCH(int, selected);
        QVERIFY(openWindowOverTwoBoards());
        // Focus alone reads nothing.
        window->LstBxDFUDevices->setFocus();
        QTRY_VERIFY(window->LstBxDFUDevices->hasFocus());
        const std::size_t before = openedIndexes(bus->callLog()).size();
        for (const Input& input : inputs) {
            send(input);
            const QString unread = unreadSelection();
            QVERIFY2(unread.isEmpty(), qPrintable(unread));
        }
        const std::vector<std::uint32_t> opened = openedIndexes(bus->callLog());
        QList<int> readRows;
        for (std::size_t i = before; i < opened.size(); ++i) {
            readRows.append(opened[i] == window->deviceIndexOfRow(0) ? 0 : 1);
        }
        QCOMPARE(readRows, reads);
        QCOMPARE(window->selectedDeviceRow(), selected);
    }

    // The refresh after a device change selects row 0 and reads it itself: the selection made by the
    // program runs no handler, so the device is read once.
    void refreshReadsRowZeroOnce() {
        QVERIFY(openWindowOverTwoBoards());
        send(press(Place::Row1));
        send(release(Place::Row1));
        QCOMPARE(window->selectedDeviceRow(), 1);
        bus->clearLog();
        bus->attach();
        QTRY_COMPARE(window->deviceRowCount(), 3);
        QCOMPARE(openedIndexes(bus->callLog()), std::vector<std::uint32_t>{0});
        QCOMPARE(window->selectedDeviceRow(), 0);
        QCOMPARE(window->StcTxtSize->text(), QStringLiteral("16kb"));
    }

    // A Write after the drag goes by the sector map of the board that the selected row shows: sector 2 of
    // the 60 KB board runs from 1000h, so data at 2000h is programmed.
    void writeAfterADragOffTheListProgramsTheChosenBoard() {
        QVERIFY(openWindowOverTwoBoards());
        send(press(Place::Row1));
        send(move(Place::FlashLabel));
        send(release(Place::FlashLabel));
        window->ChckBxSector1->setChecked(false);
        QVERIFY(window->ChckBxSector2->isChecked());

        QTemporaryDir folder;
        const QString written = folder.filePath(QStringLiteral("Write.s19"));
        QVERIFY(
            writeFile(written, "S10B20000102030405060708B0\r\nS10BC000111213141516171890\r\nS9030000FC\r\n"));
        answerFileDialogs(written);
        QTest::mouseClick(window->BtnWrite, Qt::LeftButton);

        QCOMPARE(window->LblMessage1->text(), QStringLiteral("Writing Sector 2..."));
        QCOMPARE(window->LblMessage2->text(), QStringLiteral("OK !"));
        const qv8dfu::sim::DeviceId large = bus->attached().at(1);
        QCOMPARE(bus->memory(large, 0x2000, 8), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(bus->memory(large, 0xC000, 8),
                 (std::vector<std::uint8_t>{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}));
        QCOMPARE(bus->eraseCount(bus->attached().at(0)), 0u);
    }
};

QTEST_MAIN(DeviceListChoiceTest)
#include "DeviceListChoiceTest.moc"
