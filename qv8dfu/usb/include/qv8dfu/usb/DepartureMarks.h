// SPDX-License-Identifier: MIT
#pragma once

#include <libusb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qv8dfu::usb {

// Where a device sits on the bus while it is attached. The hot-plug watcher and the transfers use
// libusb contexts of their own, whose device objects differ; the bus and address name the same device
// in both.
struct BusAddress {
    std::uint8_t bus = 0;
    std::uint8_t address = 0;

    friend bool operator==(const BusAddress&, const BusAddress&) = default;
};

BusAddress busAddressOf(libusb_device* device);

// The marks through which the hot-plug watcher tells open connections that their device has gone:
// one flag per connection, set from the watcher's thread, read by the connection's users.
class DepartureMarks {
  public:
    using Mark = std::shared_ptr<const std::atomic<bool>>;

    // A new mark for a connection to the device at this place; it lives as long as the connection.
    Mark watch(BusAddress device);
    // Marks every live connection to the device at this place as gone.
    void markGone(BusAddress device);

  private:
    struct Watched {
        BusAddress device;
        std::weak_ptr<std::atomic<bool>> mark;
    };

    std::mutex mutex_;
    std::vector<Watched> watched_;
};

}  // namespace qv8dfu::usb
