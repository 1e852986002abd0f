// SPDX-License-Identifier: MIT
#include "DeviceListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace ui {

DeviceListBox::DeviceListBox(QWidget* parent) : QListWidget(parent) {}

int DeviceListBox::selectedRow() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

QItemSelectionModel::SelectionFlags DeviceListBox::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    // The list's own rules let Ctrl deselect the selected row, which would leave the ticked sectors of a
    // device that no row names; the selected row stays selected instead.
    const bool leavesNoRow =
        command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle) ||
        (command.testFlag(QItemSelectionModel::Clear) && !index.isValid());
    return leavesNoRow ? QItemSelectionModel::NoUpdate : command;
}

template <typename Handling>
bool DeviceListBox::handleInput(Handling handling) {
    const int before = selectedRow();
    handling();
    const int after = selectedRow();
    if (after < 0 || after == before) {
        return false;
    }
    pressedSelectedRow_ = -1;
    emit rowChosen();
    return true;
}

void DeviceListBox::mousePressEvent(QMouseEvent* event) {
    const bool chosen = handleInput([&] { QListWidget::mousePressEvent(event); });
    const int pressedRow = indexAt(event->position().toPoint()).row();
    pressedSelectedRow_ =
        !chosen && event->button() == Qt::LeftButton && pressedRow == selectedRow() ? pressedRow : -1;
}

void DeviceListBox::mouseMoveEvent(QMouseEvent* event) {
    handleInput([&] { QListWidget::mouseMoveEvent(event); });
}

void DeviceListBox::mouseReleaseEvent(QMouseEvent* event) {
    const int clickedRow = pressedSelectedRow_;
    pressedSelectedRow_ = -1;
    const bool chosen = handleInput([&] { QListWidget::mouseReleaseEvent(event); });
    if (!chosen && event->button() == Qt::LeftButton && clickedRow >= 0 &&
        indexAt(event->position().toPoint()).row() == clickedRow && selectedRow() == clickedRow) {
        emit rowChosen();
    }
}

void DeviceListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of a double-click has chosen its row; the second one reads nothing more. On another
    // row than the first click's, the list handles it as a press, which tells of the row it selects.
    pressedSelectedRow_ = -1;
    QListWidget::mouseDoubleClickEvent(event);
}

void DeviceListBox::keyPressEvent(QKeyEvent* event) {
    handleInput([&] { QListWidget::keyPressEvent(event); });
}

}  // namespace ui
