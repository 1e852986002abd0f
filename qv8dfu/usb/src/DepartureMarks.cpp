// SPDX-License-Identifier: MIT
#include "qv8dfu/usb/DepartureMarks.h"

namespace qv8dfu::usb {

BusAddress busAddressOf(libusb_device* device) {
    return {libusb_get_bus_number(device), libusb_get_device_address(device)};
}

DepartureMarks::Mark DepartureMarks::watch(BusAddress device) {
    // The caller gets the only strong reference; the list keeps a weak one, so the flag dies with
    // its connection.
    auto mark = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    // Entries of destroyed connections are pruned on each watch call, so the list holds only live
    // marks plus those expired since the last call.
    std::erase_if(watched_, [](const Watched& watched) { return watched.mark.expired(); });
    watched_.push_back({device, mark});
    return mark;
}

void DepartureMarks::markGone(BusAddress device) {
    std::lock_guard lock(mutex_);
    for (const Watched& watched : watched_) {
        if (watched.device == device) {
            // Every live connection at the same bus address is marked; an entry whose connection
            // is gone yields null and is skipped.
            if (std::shared_ptr<std::atomic<bool>> mark = watched.mark.lock()) {
                *mark = true;
            }
        }
    }
}

}  // namespace qv8dfu::usb
