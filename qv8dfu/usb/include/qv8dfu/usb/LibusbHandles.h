// SPDX-License-Identifier: MIT
#pragma once

#include <libusb.h>

#include <memory>

// Owning handles for the libusb objects of the transport: each one is released exactly once, on every
// path out of the code that obtained it.
namespace qv8dfu::usb {

struct ContextRelease {
    void operator()(libusb_context* context) const { libusb_exit(context); }
};
struct DeviceRelease {
    void operator()(libusb_device* device) const { libusb_unref_device(device); }
};
struct HandleRelease {
    void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
struct ConfigRelease {
    void operator()(libusb_config_descriptor* config) const { libusb_free_config_descriptor(config); }
};

using ContextPtr = std::unique_ptr<libusb_context, ContextRelease>;
using DevicePtr = std::unique_ptr<libusb_device, DeviceRelease>;
using HandlePtr = std::unique_ptr<libusb_device_handle, HandleRelease>;
using ConfigPtr = std::unique_ptr<libusb_config_descriptor, ConfigRelease>;

// A reference of its own to a device of a device list.
inline DevicePtr shareDevice(libusb_device* device) {
    return DevicePtr(libusb_ref_device(device));
}

// The device list of a context, freed with the references it holds.
class DeviceList {
  public:
    explicit DeviceList(libusb_context* context) : count_(libusb_get_device_list(context, &devices_)) {}
    ~DeviceList() {
        if (count_ >= 0) {
            libusb_free_device_list(devices_, 1);
        }
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // A negative libusb error code when the list could not be read.
    ssize_t status() const { return count_ < 0 ? count_ : 0; }
    libusb_device* const* begin() const { return devices_; }
    libusb_device* const* end() const { return devices_ + (count_ < 0 ? 0 : count_); }

  private:
    libusb_device** devices_ = nullptr;
    ssize_t count_;
};

}  // namespace qv8dfu::usb
