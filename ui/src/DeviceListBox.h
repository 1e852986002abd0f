// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidget>

namespace ui {

// The device list box. It tells when the user chose a row: every change of the selection that the user's
// mouse or keys make (a press on a row, a drag over the rows, a key), once for each new row, and a click
// on the row that is already selected. A row that becomes current without being selected (the list
// taking focus) and a selection made by the program are no choice. Once a row is selected, no input of
// the user's leaves the list without one: Ctrl+click and Ctrl+Space do not deselect it.
class DeviceListBox final : public QListWidget {
    Q_OBJECT

  public:
    explicit DeviceListBox(QWidget* parent);

    // The selected row, or -1. A row that is only current (as after focus) is not selected.
    int selectedRow() const;

  signals:
    void rowChosen();

  protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Runs the list's own handling of an input event; tells of a row that it selected. True when it did.
    template <typename Handling>
    bool handleInput(Handling handling);

    // The selected row that the left button was pressed on without changing the selection, until the
    // selection changes or the button is released: releasing it there is a click on the selected row.
    int pressedSelectedRow_ = -1;
};

}  // namespace ui
