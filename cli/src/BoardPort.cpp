// SPDX-License-Identifier: MIT
#include "BoardPort.h"

namespace cli {

void BoardPort::setInfoText(device::InfoField field, const std::string& text) {
    // at() throws std::out_of_range for a field value of 3 or more.
    info_.at(static_cast<std::size_t>(field)) = text;
}

void BoardPort::setSectorBox(device::Sector sector, bool enabled, bool ticked) {
    // Sector One is box 0 and any other sector box 1, the same mapping that boxOf reads with.
    boxes_.at(sector == device::Sector::One ? 0 : 1) = {enabled, ticked};
}

std::string BoardPort::messages() const {
    if (message2_.empty()) {
        return message1_;
    }
    return message1_.empty() ? message2_ : message1_ + " " + message2_;
}

void BoardPort::clearMessages() {
    message1_.clear();
    message2_.clear();
}

}  // namespace cli
