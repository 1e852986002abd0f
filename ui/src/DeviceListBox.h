// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidget>

namespace ui {

// The device list box. It tells when the user chose a row: a mouse click on any row, the selected one
// included, or a key that moved the selection. A row that becomes current without the user choosing it
// (the list taking focus without a selection, a selection made by the program) is no choice.
class DeviceListBox final : public QListWidget {
    Q_OBJECT

  public:
    explicit DeviceListBox(QWidget* parent);

    // The selected row, or -1. A row that is only current (as after focus) is not selected.
    int selectedRow() const;

  signals:
    void rowChosen();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ui
