// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>

#include "platform/WindowMessages.h"

namespace ui {

// A window message in the Qt event queue: posted from any thread, handled on the window's thread.
class WindowMessageEvent final : public QEvent {
  public:
    explicit WindowMessageEvent(const platform::WindowMessage& message) : QEvent(type()), message_(message) {}

    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }

    const platform::WindowMessage& message() const { return message_; }

  private:
    platform::WindowMessage message_;
};

}  // namespace ui
