// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "qv8dfu/Transport.h"
#include "qv8dfu/usb/DepartureMarks.h"
#include "qv8dfu/usb/LibusbHandles.h"

namespace qv8dfu::usb {

// Hears libusb's hot-plug events on the transport's libusb context, on a thread of its own that handles
// the context's events, and hands every arrival and departure of a USB device to a callback. While it
// runs, that thread also completes the transfers of the open devices and wakes the threads that wait for
// them, as libusb does for every thread that waits for a transfer while another handles the events.
class UsbHotplugWatcher {
  public:
    // Told of each arrival and departure, with the device's place on the bus.
    using Callback = std::function<void(HotplugEvent, BusAddress)>;

    // Watches on context, which must outlive the watcher.
    explicit UsbHotplugWatcher(libusb_context* context) : context_(context) {}
    ~UsbHotplugWatcher();
    UsbHotplugWatcher(const UsbHotplugWatcher&) = delete;
    UsbHotplugWatcher& operator=(const UsbHotplugWatcher&) = delete;

    // Registers for arrivals and departures of USB devices and starts the event thread. Only devices
    // with a DFU interface are reported: the library's device indexes count no other device, so no
    // other change can move them. Other, and nothing watched, where libusb has no hot-plug support.
    TransportError start(Callback onChange);
    // Stops the thread and withdraws the registration; no callback runs after it returns.
    void stop();

  private:
    static int LIBUSB_CALL onHotplug(libusb_context*, libusb_device*, libusb_hotplug_event event, void* self);
    void handleEvents();

    libusb_context* context_;
    Callback onChange_;
    libusb_hotplug_callback_handle registration_ = 0;
    std::atomic<bool> running_ = false;
    std::thread thread_;
};

}  // namespace qv8dfu::usb
