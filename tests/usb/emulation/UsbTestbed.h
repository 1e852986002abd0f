// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EmulatedFunction.h"

// An emulated USB bus for tests of code that talks to libusb: a umockdev testbed whose devices appear in
// sysfs and udev as USB devices and whose device nodes answer the usbdevfs ioctls that libusb issues
// (URBs on endpoint 0, interface claims, capabilities) from an EmulatedFunction.
//
// It only works in a process started with the umockdev preload library (see Preload.h), and before
// libusb is initialised: libusb looks for devices in the testbed's sysfs.
namespace vondrel::usbemu {

class UsbTestbed {
  public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    // Identifies a plugged device until it is unplugged.
    using Slot = std::size_t;

    // Plugs a device in as bus `bus`, address `address` (its node /dev/bus/usb/BBB/AAA). The testbed
    // sends the udev "add" event. The function must outlive the device's time on the bus.
    Slot plug(EmulatedFunction& function, std::uint8_t bus, std::uint8_t address);

    // Unplugs the device: its sysfs entry goes away (udev "remove" event) and every usbdevfs request on
    // a handle still open to it fails with ENODEV, as the kernel answers after a disconnect.
    void unplug(Slot slot);

    // The device stops answering (every later usbdevfs request fails with ENODEV) but stays in sysfs:
    // a board that dies or resets in the middle of a transfer.
    void cutOff(Slot slot);

    // The testbed's root folder: what UMOCKDEV_DIR names for child processes.
    std::string rootDir() const;

    // The usbdevfs requests of unknown kinds that a device was asked, for diagnostics.
    std::vector<unsigned long> unhandledRequests() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vondrel::usbemu
