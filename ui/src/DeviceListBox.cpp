// SPDX-License-Identifier: MIT
#include "DeviceListBox.h"

namespace ui {

DeviceListBox::DeviceListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            emit rowChosen();
        }
    });
}

int DeviceListBox::selectedRow() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void DeviceListBox::keyPressEvent(QKeyEvent* event) {
    const int before = selectedRow();
    QListWidget::keyPressEvent(event);
    const int after = selectedRow();
    if (after >= 0 && after != before) {
        emit rowChosen();
    }
}

}  // namespace ui
