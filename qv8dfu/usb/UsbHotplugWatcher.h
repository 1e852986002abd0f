#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "DepartureMarks.h"
#include "LibusbHandles.h"
#include "Transport.h"

namespace qv8dfu::usb {

// Hears libusb's hot-plug events on a libusb context of its own, on a thread of its own, and hands
// every arrival and departure of a USB device to a callback. It has a context of its own so that its
// event thread never handles the transfers of the open devices: those complete on the thread that
// asked for them, without a hand-over between threads.
class UsbHotplugWatcher {
  public:
    // Told of each arrival and departure, with the device's place on the bus.
    using Callback = std::function<void(HotplugEvent, BusAddress)>;

    // Creates the watcher's context. Returns null, with the reason in failure, when libusb cannot start.
    static std::unique_ptr<UsbHotplugWatcher> create(std::string& failure);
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
    explicit UsbHotplugWatcher(ContextPtr context);
    static int LIBUSB_CALL onHotplug(libusb_context*, libusb_device*, libusb_hotplug_event event, void* self);
    void handleEvents();

    ContextPtr context_;
    Callback onChange_;
    libusb_hotplug_callback_handle registration_ = 0;
    std::atomic<bool> running_ = false;
    std::thread thread_;
};

}  // namespace qv8dfu::usb
