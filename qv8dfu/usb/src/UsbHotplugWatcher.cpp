// SPDX-License-Identifier: MIT
#include "qv8dfu/usb/UsbHotplugWatcher.h"

#include "LibusbDescriptors.h"
#include "qv8dfu/Descriptors.h"
#include "qv8dfu/usb/LibusbErrors.h"

namespace qv8dfu::usb {

UsbHotplugWatcher::~UsbHotplugWatcher() {
    stop();
}

TransportError UsbHotplugWatcher::start(Callback onChange) {
    stop();
    if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) {
        // The library tells the user, once, that plugged devices will not be noticed.
        return TransportError::Other;
    }
    onChange_ = std::move(onChange);
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    const int result = libusb_hotplug_register_callback(
        context_, static_cast<libusb_hotplug_event>(events), static_cast<libusb_hotplug_flag>(0),
        LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        &UsbHotplugWatcher::onHotplug, this, &registration_);
    if (result != LIBUSB_SUCCESS) {
        return toTransportError(result);
    }
    running_ = true;
    thread_ = std::thread(&UsbHotplugWatcher::handleEvents, this);
    return TransportError::None;
}

void UsbHotplugWatcher::stop() {
    if (!thread_.joinable()) {
        return;
    }
    running_ = false;
    // Deregistering wakes the event thread, which then sees running_ cleared.
    libusb_hotplug_deregister_callback(context_, registration_);
    libusb_interrupt_event_handler(context_);
    thread_.join();
    onChange_ = nullptr;
}

namespace {

// Devices without a DFU interface are not watched. A departed device whose configuration can no longer
// be read is reported: it may have been one.
bool mayBeDfuDevice(libusb_device* device) {
    libusb_config_descriptor* raw = nullptr;
    if (libusb_get_active_config_descriptor(device, &raw) != LIBUSB_SUCCESS) {
        return true;
    }
    const ConfigPtr config(raw);
    return findDfuInterface(configurationBytes(*config)).has_value();
}

}  // namespace

int LIBUSB_CALL UsbHotplugWatcher::onHotplug(libusb_context*, libusb_device* device,
                                             libusb_hotplug_event event, void* self) {
    if (!mayBeDfuDevice(device)) {
        return 0;  // stay registered
    }
    auto& watcher = *static_cast<UsbHotplugWatcher*>(self);
    watcher.onChange_(
        event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED ? HotplugEvent::Arrived : HotplugEvent::Left,
        busAddressOf(device));
    return 0;  // stay registered
}

void UsbHotplugWatcher::handleEvents() {
    while (running_) {
        // Events wake the thread at once; the timeout only bounds how long a stop request could wait if
        // the wake-up were missed.
        timeval timeout{1, 0};
        libusb_handle_events_timeout_completed(context_, &timeout, nullptr);
    }
}

}  // namespace qv8dfu::usb
