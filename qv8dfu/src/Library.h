#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ApiHooks.h"
#include "DfuRequests.h"
#include "Transport.h"
#include "platform/WindowMessages.h"

namespace qv8dfu {

// What the library runs on: a transport, or the reason why there is none; with the simulated bus also
// the hooks of its call log and fault injection.
struct TransportChoice {
    std::unique_ptr<Transport> transport;
    ApiHooks* hooks = nullptr;
    std::string failure;
};

// Chooses the transport from the environment variable QV8DFU_SIMULATOR: unset or empty means libusb,
// anything else the simulated bus.
TransportChoice chooseTransport();

// The state behind the eleven C functions, one per process: the transport, the device list, the window
// to tell about device changes, and the open handles. Every call holds one lock for its whole length, so
// the functions may be called from any thread.
class Library {
  public:
    static Library& instance();

    // Runs on this transport from now on: every handle is dropped (its device closed), the device list
    // and the window are forgotten, and hot-plug notifications come from the new transport.
    void install(TransportChoice choice);

    std::uint32_t enumGetNbDevices(std::uint32_t* count, platform::WindowHandle window,
                                   std::uint32_t message);
    std::uint32_t handleDeviceChange();
    std::uint32_t getDeviceDescriptor(std::uint32_t index, std::uint8_t* descriptor);
    std::uint32_t getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, char* buffer,
                                      std::uint32_t bufferLength);
    std::uint32_t getPortPath(std::uint32_t index, char* buffer, std::uint32_t bufferLength);
    std::uint32_t open(std::uint32_t index, std::uint32_t* handle);
    std::uint32_t close(const std::uint32_t* handle);
    std::uint32_t upload(const std::uint32_t* handle, std::uint8_t* buffer, std::uint32_t length,
                         std::uint16_t blockNumber);
    std::uint32_t dnload(const std::uint32_t* handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint16_t blockNumber);
    std::uint32_t getstatus(const std::uint32_t* handle, DfuStatus* status);
    std::uint32_t clrstatus(const std::uint32_t* handle);
    std::uint32_t abort(const std::uint32_t* handle);

    ~Library();

  private:
    // One connection per device, shared by every handle that names it.
    struct SharedConnection {
        std::unique_ptr<Connection> connection;
        std::uint8_t interfaceNumber = 0;
        unsigned handles = 0;
    };

    // Runs one C function: selects the transport on first use, lets the hooks intercept and record the
    // call, turns exceptions into result codes. injectedStatus receives a status that a hook reports.
    template <typename Body>
    std::uint32_t call(sim::CallRecord& record, DfuStatus* injectedStatus, Body body);

    bool ready();
    void adopt(TransportChoice choice);
    void dropConnections();
    // The device list; taken now when no enumeration has run yet.
    std::uint32_t listedDevice(std::uint32_t index, DeviceKey& key);
    std::uint32_t enumerate(std::vector<DeviceKey>& devices);
    std::optional<DfuInterface> dfuOf(const std::uint32_t* handle);
    std::uint32_t openDevice(DeviceKey key, std::uint32_t& handle);

    std::mutex mutex_;
    bool selected_ = false;
    std::unique_ptr<Transport> transport_;
    ApiHooks* hooks_ = nullptr;
    std::optional<std::vector<DeviceKey>> devices_;
    platform::WindowHandle window_ = 0;
    std::uint32_t message_ = 0;
    // The message that handleDeviceChange() posts once the lock is released.
    std::optional<std::pair<platform::WindowHandle, platform::WindowMessage>> pendingPost_;
    std::map<DeviceKey, SharedConnection> connections_;
    std::unordered_map<std::uint32_t, DeviceKey> handles_;
    std::uint32_t nextHandle_ = 1;
};

}  // namespace qv8dfu
