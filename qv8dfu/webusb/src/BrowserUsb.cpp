// SPDX-License-Identifier: MIT
#include "BrowserUsb.h"

// The functions of BrowserUsb.js. Those that return a result code give a TransportError's value; those
// that wait for the browser are the link's Asyncify imports (CMakeLists.txt).
extern "C" {
// Nonzero when the page has WebUSB; available() turns it into a bool.
int qv8dfu_usb_available();
// Writes at most capacity keys into keys and the full number of devices into count, which list()
// compares with the room it gave to see whether every key fit.
int qv8dfu_usb_list(std::uint32_t* keys, int capacity, std::uint32_t* count);
int qv8dfu_usb_is_open(std::uint32_t key);
int qv8dfu_usb_is_gone(std::uint32_t key);
int qv8dfu_usb_open(std::uint32_t key);
int qv8dfu_usb_close(std::uint32_t key);
int qv8dfu_usb_claim(std::uint32_t key, int interfaceNumber);
int qv8dfu_usb_release(std::uint32_t key, int interfaceNumber);
// The same buffer carries the bytes sent and receives the bytes read, length bytes long;
// transferred is where the browser's side puts how many bytes moved.
int qv8dfu_usb_control(std::uint32_t key, int requestType, int request, int value, int index,
                       std::uint8_t* data, int length, int timeoutMs, std::uint32_t* transferred);
void qv8dfu_usb_watch(qv8dfu::webusb::ChangeCallback onChange, void* context);
}

namespace qv8dfu::webusb {
namespace {

// Maps a result code of the browser's side onto TransportError: a code from None to Other is taken
// as it is, and anything outside that range, such as a negative number, becomes Other.
TransportError fromBrowser(int code) {
    return code >= static_cast<int>(TransportError::None) && code <= static_cast<int>(TransportError::Other)
               ? static_cast<TransportError>(code)
               : TransportError::Other;
}

// The browser's side counts keys from 1 in a JavaScript number; the transport's keys are wider.
std::uint32_t browserKey(DeviceKey device) {
    return static_cast<std::uint32_t>(device);
}

}  // namespace

bool available() {
    return qv8dfu_usb_available() != 0;
}

TransportError list(std::vector<DeviceKey>& devices) {
    // Sixteen is a first guess: with 20 devices the browser reports a count of 20, the vector
    // grows to 20, and the second call fits and leaves the loop.
    std::vector<std::uint32_t> keys(16);
    std::uint32_t count = 0;
    // Asked again with room for all when more devices came than the first guess held.
    while (true) {
        const TransportError error =
            fromBrowser(qv8dfu_usb_list(keys.data(), static_cast<int>(keys.size()), &count));
        if (error != TransportError::None) {
            return error;
        }
        if (count <= keys.size()) {
            break;
        }
        keys.resize(count);
    }
    // Shrinks to the devices actually reported: 3 devices in room for 16 leave 13 unused slots,
    // which go here.
    keys.resize(count);
    // Each 32-bit key of the browser's side widens into a DeviceKey.
    devices.assign(keys.begin(), keys.end());
    return TransportError::None;
}

bool isOpen(DeviceKey device) {
    return qv8dfu_usb_is_open(browserKey(device)) != 0;
}

bool isGone(DeviceKey device) {
    return qv8dfu_usb_is_gone(browserKey(device)) != 0;
}

TransportError open(DeviceKey device) {
    return fromBrowser(qv8dfu_usb_open(browserKey(device)));
}

TransportError close(DeviceKey device) {
    return fromBrowser(qv8dfu_usb_close(browserKey(device)));
}

TransportError claim(DeviceKey device, std::uint8_t interfaceNumber) {
    return fromBrowser(qv8dfu_usb_claim(browserKey(device), interfaceNumber));
}

TransportError release(DeviceKey device, std::uint8_t interfaceNumber) {
    return fromBrowser(qv8dfu_usb_release(browserKey(device), interfaceNumber));
}

TransferResult control(DeviceKey device, const SetupPacket& setup, std::span<std::uint8_t> data,
                       std::chrono::milliseconds timeout) {
    std::uint32_t transferred = 0;
    const TransportError error = fromBrowser(qv8dfu_usb_control(
        browserKey(device), setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex, data.data(),
        static_cast<int>(data.size()), static_cast<int>(timeout.count()), &transferred));
    // On a failed transfer the byte count is reported as 0, whatever the browser wrote into
    // transferred.
    return {error, error == TransportError::None ? transferred : 0};
}

void watch(ChangeCallback onChange, void* context) {
    // A null onChange ends the notifications, which stopHotplug relies on.
    qv8dfu_usb_watch(onChange, context);
}

}  // namespace qv8dfu::webusb
