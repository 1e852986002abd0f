// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

// Answers the next modal dialog or message box that the code under test runs for real: polls
// QApplication::activeModalWidget() from the dialog's own event loop until one appears. A dialog that
// opens one event later than expected is still found; one that has not been answered by the deadline
// is closed, so that a failing test ends instead of waiting for ever.
class ModalAnswer : public QObject {
  public:
    using Answer = std::function<void(QWidget& modal)>;

    explicit ModalAnswer(Answer answer, std::chrono::milliseconds deadline = std::chrono::seconds(10))
        : answer_(std::move(answer)), deadline_(deadline) {
        started_.start();
        connect(&poll_, &QTimer::timeout, this, &ModalAnswer::check);
        poll_.start(5);
    }

    bool answered() const { return answered_; }

  private:
    void check() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!answered_ && modal != nullptr && modal->isVisible()) {
            answered_ = true;
            answer_(*modal);
        } else if (std::chrono::milliseconds(started_.elapsed()) > deadline_) {
            // Whatever is still open was not expected: close it, and the test fails on what it returns.
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            }
        }
    }

    Answer answer_;
    std::chrono::milliseconds deadline_;
    QElapsedTimer started_;
    QTimer poll_;
    bool answered_ = false;
};
