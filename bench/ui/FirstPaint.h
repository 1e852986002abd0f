// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QObject>

// Notes the first paint event of a window: the moment it is shown on the screen.
class FirstPaint : public QObject {
  public:
    bool seen() const { return seen_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        seen_ = seen_ || event->type() == QEvent::Paint;
        return false;
    }

  private:
    bool seen_ = false;
};
