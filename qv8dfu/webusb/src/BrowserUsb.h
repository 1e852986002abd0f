// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "qv8dfu/Transport.h"

// The WebUSB calls of the browser (BrowserUsb.js) as the transport uses them. A device is named by the
// key that the browser's side gave it, which never names another device. The calls that wait for the
// browser suspend the module (Asyncify) until it has answered, so they return only once the browser
// has; one library call runs at a time.
namespace qv8dfu::webusb {

// False when the page has no WebUSB: a browser without it, or a page that is not a secure context.
bool available();

// The devices that the page may use (those its user granted), in the order in which they were first
// seen.
TransportError list(std::vector<DeviceKey>& devices);

bool isOpen(DeviceKey device);
// True once the device has left (or was never listed).
bool isGone(DeviceKey device);

TransportError open(DeviceKey device);
// Closes the device, releasing its interfaces; a device that has left closes without an error.
TransportError close(DeviceKey device);
TransportError claim(DeviceKey device, std::uint8_t interfaceNumber);
TransportError release(DeviceKey device, std::uint8_t interfaceNumber);

// One control transfer on an open device. A transfer that the device has not answered within timeout is
// ended (WebUSB has no limit of its own) and gives Timeout; the device stays open with its interfaces
// claimed.
TransferResult control(DeviceKey device, const SetupPacket& setup, std::span<std::uint8_t> data,
                       std::chrono::milliseconds timeout);

// From now on calls onChange(context, arrived) whenever a device arrives or leaves; null stops it.
using ChangeCallback = void (*)(void* context, int arrived);
void watch(ChangeCallback onChange, void* context);

}  // namespace qv8dfu::webusb
