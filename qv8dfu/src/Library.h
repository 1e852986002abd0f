// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DfuRequests.h"
#include "platform/WindowMessages.h"
#include "qv8dfu/DeviceApi.h"
#include "qv8dfu/Transport.h"

namespace qv8dfu {

// Chooses the transport from the environment variable QV8DFU_SIMULATOR: unset or empty means the
// system's USB stack (libusb, or WinUSB on Windows), anything else the simulated bus.
TransportChoice chooseTransport();

// The state behind the library's C functions, one per process: the transport, the device list, the
// window to tell about device changes, and the open handles. Safe from any thread: the requests on an
// open device hold that device's lock only, so that several devices transfer at once; enumeration,
// descriptors and opening go through the transport one at a time.
class Library final : public DeviceApi {
  public:
    static Library& instance();

    // What the C functions call: the decorator of the transport, or the library itself; null when there
    // is no transport (every call then gives QVDFU_ERROR_NOT_AVAILABLE). Chooses the transport on first
    // use. The methods below run only with a transport.
    DeviceApi* front();

    // Runs on this transport from now on: every handle is dropped (its device closed), the device list
    // and the window are forgotten, hot-plug notifications come from the new transport, and the C
    // functions call its decorator, if it has one. Not while other threads call the library.
    void install(TransportChoice choice);

    std::uint32_t enumGetNbDevices(std::uint32_t* count, std::uintptr_t window,
                                   std::uint32_t message) override;
    std::uint32_t handleDeviceChange() override;
    std::uint32_t getDeviceDescriptor(std::uint32_t index, std::uint8_t* descriptor) override;
    std::uint32_t getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, char* buffer,
                                      std::uint32_t bufferLength) override;
    std::uint32_t getPortPath(std::uint32_t index, char* buffer, std::uint32_t bufferLength) override;
    std::uint32_t open(std::uint32_t index, std::uint32_t* handle) override;
    std::uint32_t close(const std::uint32_t* handle) override;
    std::uint32_t upload(const std::uint32_t* handle, std::uint8_t* buffer, std::uint32_t length,
                         std::uint16_t blockNumber) override;
    std::uint32_t dnload(const std::uint32_t* handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint16_t blockNumber) override;
    std::uint32_t getstatus(const std::uint32_t* handle, DfuStatus* status) override;
    std::uint32_t clrstatus(const std::uint32_t* handle) override;
    std::uint32_t abort(const std::uint32_t* handle) override;
    std::uint32_t checkAttached(const std::uint32_t* handle) override;

    ~Library();

  private:
    // One connection per device, shared by every handle that names it. Its lock serialises the
    // requests on the device; the connection is null once closed.
    struct SharedConnection {
        std::mutex requestMutex;
        std::unique_ptr<Connection> connection;
        std::uint8_t interfaceNumber = 0;
        unsigned handles = 0;  // under the state lock
    };
    using ConnectionPtr = std::shared_ptr<SharedConnection>;

    bool ready();
    void adopt(TransportChoice choice);
    void dropConnections();
    // The device list; taken now when no enumeration has run yet. With the transport lock held.
    std::uint32_t listedDevice(std::uint32_t index, DeviceKey& key);
    // Runs work on the device that the list names at this index, under the transport lock.
    template <typename Work>
    std::uint32_t onListedDevice(std::uint32_t index, Work work);
    // The attached devices that have a DFU interface, in the transport's order. With the transport
    // lock held.
    std::uint32_t enumerate(std::vector<DeviceKey>& devices);
    ConnectionPtr connectionOf(const std::uint32_t* handle);
    // Runs a DFU request on the device of *handle under that device's lock.
    template <typename Request>
    std::uint32_t onDevice(const std::uint32_t* handle, Request request);
    // With the transport lock held.
    std::uint32_t openDevice(DeviceKey key, std::uint32_t& handle);

    // Lock order: transportMutex_, then stateMutex_, then a device's requestMutex.
    // Serialises the transport's device-level calls: enumeration, descriptors, opening.
    std::mutex transportMutex_;
    // Guards the members below; held briefly, never during a transfer.
    std::mutex stateMutex_;
    bool selected_ = false;
    std::unique_ptr<Transport> transport_;
    DeviceApi* front_ = this;
    std::optional<std::vector<DeviceKey>> devices_;
    platform::WindowHandle window_ = 0;
    std::uint32_t message_ = 0;
    std::map<DeviceKey, ConnectionPtr> connections_;
    std::unordered_map<std::uint32_t, DeviceKey> handles_;
    std::uint32_t nextHandle_ = 1;
};

}  // namespace qv8dfu
