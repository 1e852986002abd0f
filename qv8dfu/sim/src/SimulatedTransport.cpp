// SPDX-License-Identifier: MIT
#include "qv8dfu/sim/SimulatedTransport.h"

#include <string>

#include "BusState.h"
#include "qv8dfu/sim/DeviceFile.h"

namespace qv8dfu::sim {
namespace {

// An open simulated device: requests go through the bus, which knows whether the device is still there.
class SimulatedConnection final : public Connection {
  public:
    // Only the device id is kept, so every transfer looks the device up again. After a detach,
    // transfers get NoDevice rather than reaching a removed device.
    SimulatedConnection(BusState& bus, DeviceKey device) : bus_(bus), device_(device) {}

    TransferResult controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) override {
        return bus_.transfer(device_, setup, data);
    }

    // There is nothing to release; the device stays attached and can be opened again.
    TransportError close() override { return TransportError::None; }

    bool gone() const override { return !bus_.isAttached(device_); }

  private:
    BusState& bus_;
    DeviceKey device_;
};

class SimulatedTransport final : public Transport {
  public:
    explicit SimulatedTransport(BusState& bus) : bus_(bus) {}
    // The bus holds one callback for the whole process, so destroying any transport clears it,
    // including one that another transport had set.
    ~SimulatedTransport() override { stopHotplug(); }

    TransportError enumerate(std::vector<DeviceKey>& devices) override { return bus_.enumerate(devices); }

    TransportError deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) override {
        return bus_.deviceDescriptor(device, descriptor);
    }

    TransportError configurationDescriptor(DeviceKey device, std::vector<std::uint8_t>& descriptor) override {
        return bus_.configurationDescriptor(device, descriptor);
    }

    TransportError stringDescriptor(DeviceKey device, std::uint8_t index, std::uint16_t /*languageId*/,
                                    std::vector<std::uint8_t>& descriptor) override {
        // The simulated loader has its strings in one language only.
        return bus_.stringDescriptor(device, index, descriptor);
    }

    TransportError portPath(DeviceKey device, std::string& path) override {
        return bus_.portPath(device, path);
    }

    // Attachment is checked first, so a missing device reports NoDevice even for a wrong interface
    // number; any interface other than the DFU one gives Other.
    TransportError open(DeviceKey device, std::uint8_t interfaceNumber,
                        std::unique_ptr<Connection>& connection) override {
        if (!bus_.isAttached(device)) {
            return TransportError::NoDevice;
        }
        if (interfaceNumber != SimulatedLoader::kDfuInterfaceNumber) {
            return TransportError::Other;
        }
        connection = std::make_unique<SimulatedConnection>(bus_, device);
        return TransportError::None;
    }

    // Replaces any earlier callback. Only devices with a DFU interface raise events.
    TransportError startHotplug(HotplugCallback onChange) override {
        bus_.setHotplugCallback(std::move(onChange));
        return TransportError::None;
    }

    void stopHotplug() override { bus_.setHotplugCallback(nullptr); }

  private:
    BusState& bus_;
};

}  // namespace

// The wrapper builds its recorder on the first call and keeps it in the bus state. Every later
// call, from any transport, returns that same recorder and ignores the library it is given.
TransportChoice BusState::makeTransport() {
    return {std::make_unique<SimulatedTransport>(*this), {}, [this](DeviceApi& library) -> DeviceApi& {
                // The library is the process's one: the recorder made for it serves every transport.
                if (recorder_ == nullptr) {
                    recorder_ = std::make_unique<CallRecorder>(*this, library);
                }
                return *recorder_;
            }};
}

// "default" attaches one device built from a default DeviceSpec; any other setting is read as a
// device file. A file that fails to load returns only an error message and leaves the bus as it
// was; otherwise the bus is reset and filled with the devices in file order.
TransportChoice simulatedTransport(std::string_view setting) {
    std::vector<DeviceSpec> devices;
    if (setting == "default") {
        devices.emplace_back();
    } else {
        try {
            devices = loadDeviceFile(std::string(setting));
        } catch (const DeviceFileError& error) {
            return {nullptr, std::string("QV8DFU_SIMULATOR: ") + error.what(), {}};
        }
    }
    BusState& bus = BusState::instance();
    bus.reset();
    for (const DeviceSpec& spec : devices) {
        bus.attach(spec);
    }
    return bus.makeTransport();
}

}  // namespace qv8dfu::sim
