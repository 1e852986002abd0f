// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QFileDialog>
#include <QObject>
#include <QString>
#include <memory>

#include "qv8dfu/sim/SimulatedBus.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"

// The frame of a window test over the simulated bus: the classic look once, then every test function
// starts with no board attached, and ends with its window gone and every board detached.
class SimulatedBoardsFixture : public QObject {
    Q_OBJECT

  protected:
    qv8dfu::sim::SimulatedBus* bus = nullptr;
    std::unique_ptr<ui::TFrmMain> window;

    // Answers every file dialog of the window with the file name that `chosen` holds when the dialog
    // runs. Any other dialog (an error box) is rejected, and the test's checks then tell.
    void answerFileDialogs(const QString& chosen) {
        window->setModalRunner([&chosen](QDialog& modal) {
            auto* files = qobject_cast<QFileDialog*>(&modal);
            if (files == nullptr) {
                return int{QDialog::Rejected};
            }
            files->selectFile(chosen);
            return int{QDialog::Accepted};
        });
    }

    static bool writeFile(const QString& name, const QByteArray& content) {
        QFile file(name);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

  private slots:
    void initTestCase() { ui::applyClassicLook(); }

    void init() { bus = &qv8dfu::sim::SimulatedBus::activate(); }

    void cleanup() {
        window.reset();
        for (qv8dfu::sim::DeviceId device : bus->attached()) {
            bus->detach(device);
        }
    }
};
