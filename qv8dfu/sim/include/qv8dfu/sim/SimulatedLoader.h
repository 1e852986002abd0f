// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/Clock.h"
#include "qv8dfu/UsbDfu.h"
#include "qv8dfu/sim/Export.h"
#include "qv8dfu/sim/SimulatedBus.h"

namespace qv8dfu::sim {

// One simulated device running its DFU loader: its USB identity, its 64 KB of memory and its DFU 1.0
// state machine. It answers control requests as the device would on endpoint 0; the simulated bus (and an
// emulated USB device in the USB tests) carries the requests to it. Not thread-safe: its owner locks.
//
// Memory map: flash from 0x10000 - size x 1,024 up to 0xEFFF in two sectors (sector 1: 0xE000 to 0xEFFF;
// sector 2: flash start to 0xDFFF), the loader itself from 0xF000 to 0xFFFF (never erased or programmed),
// RAM below the flash (reads 0x00). A flash size outside 8 to 60 KB gives 16 KB of flash, while the
// DeviceInfoBlock still reports the size of the DeviceSpec. The default firmware image in sector 1 holds the
// product string at 0xED00, the version string at 0xEE00 (each cut to 255 bytes) and the DeviceInfoBlock
// at 0xEFF3; the rest of the flash is erased (0xFF).
//
// DFU requests (bmRequestType 0x21 / 0xA1 to interface 0):
//   DFU_DNLOAD in dfuIDLE or dfuDNLOAD-IDLE, 1 to 8 bytes. Block number 0xFFFE / 0xFFFD / 0xFFFF with
//     2 bytes of data: erase sector 1 / sector 2 / both, if the data is the erase unlock key. Any other
//     block number: program the bytes at that device address. Then dfuDNLOAD-SYNC; the next
//     DFU_GETSTATUS reports dfuDNBUSY with the erase or program poll timeout, and the device is busy
//     until that time has passed on the bus clock. The next DFU_GETSTATUS carries out the operation and
//     reports dfuDNLOAD-IDLE; asked before the busy time is over, the device answers it only when the
//     time is over (a loader that does its flash work in the foreground leaves the status request
//     waiting on the bus), so a host that polls a little early is slowed down, not failed. A download that
//     cannot be carried out puts the device in dfuERROR at once: a wrong unlock key errERASE, bytes outside
//     the flash (the loader's 4 KB included) errADDRESS, bytes that are not all erased (0xFF)
//     errCHECK_ERASED.
//   DFU_UPLOAD in dfuIDLE or dfuUPLOAD-IDLE, 1 to 8 bytes from the device address in the block number
//     (0xFFFF wraps to 0x0000); then dfuUPLOAD-IDLE.
//   DFU_GETSTATUS and DFU_GETSTATE in every state.
//   DFU_CLRSTATUS in dfuERROR: dfuIDLE with status OK.
//   DFU_ABORT in dfuIDLE, dfuDNLOAD-SYNC, dfuDNLOAD-IDLE and dfuUPLOAD-IDLE: dfuIDLE with status OK.
//   Any other request, or one of these in another state or with another length: a stall, and the device
//     enters dfuERROR with errSTALLEDPKT.
// Standard GET_DESCRIPTOR requests for the device, configuration and string descriptors are answered too.
class QV8DFU_SIM_API SimulatedLoader {
  public:
    using Time = platform::Clock::Duration;

    // The interface number of the DFU interface.
    static constexpr std::uint8_t kDfuInterfaceNumber = 0;
    // The string indexes of the device.
    static constexpr std::uint8_t kManufacturerString = 1;
    static constexpr std::uint8_t kProductString = 2;
    static constexpr std::uint8_t kInterfaceString = 3;

    // Throws std::invalid_argument when spec.flashKb is over 255.
    explicit SimulatedLoader(const DeviceSpec& spec);

    const DeviceSpec& spec() const { return spec_; }
    // The 18-byte device descriptor.
    std::span<const std::uint8_t> deviceDescriptor() const { return deviceDescriptor_; }
    // The whole configuration descriptor: configuration, DFU interface (or, for a device of another
    // kind, a mass-storage interface) and DFU functional descriptor.
    std::span<const std::uint8_t> configurationDescriptor() const { return configurationDescriptor_; }
    // String descriptor index as the device sends it (index 0: the language table); nothing for an index
    // that the device does not have.
    std::optional<std::vector<std::uint8_t>> stringDescriptor(std::uint8_t index) const;

    // The answer to a control request: a stall, or the number of bytes that the device sent or took.
    struct Answer {
        bool stalled = false;
        std::size_t length = 0;
        // The device answers no earlier than this: later than the request only while it is busy.
        Time readyAt{};
    };
    // One control request arriving at time now. data.size() is setup.wLength; an answer to a
    // device-to-host request is written to its front.
    Answer controlRequest(const SetupPacket& setup, std::span<std::uint8_t> data, Time now);

    std::vector<std::uint8_t> memory(std::uint16_t address, std::size_t length) const;
    // Writes memory directly, wrapping from 0xFFFF to 0x0000.
    void poke(std::uint16_t address, std::span<const std::uint8_t> bytes);
    // What the next DFU_GETSTATUS would report, without its effect.
    DfuStatus status() const;
    // Puts the device in a state with a status; any operation in progress is dropped.
    void setState(std::uint8_t bState, std::uint8_t bStatus);
    // Stalls a request on behalf of the bus: the device enters dfuERROR with errSTALLEDPKT.
    void stall();
    unsigned eraseCount() const { return eraseCount_; }
    // A flash fault: the next time a download programs this address, the byte stored there has its lowest
    // bit flipped, while the device reports the download as done.
    void corruptProgrammedByte(std::uint16_t address) { corruptAddress_ = address; }

    // The first address of the flash.
    std::uint16_t flashStart() const { return flashStart_; }

  private:
    // A download that waits for its busy time: an erase of the address range [first, last], or bytes to
    // program at address.
    struct Operation {
        bool erase = false;
        std::uint16_t first = 0;
        std::uint16_t last = 0;
        std::vector<std::uint8_t> bytes;
        std::uint32_t pollTimeoutMs = 0;
    };
    // What a DFU_GETSTATUS at a time finds and leaves: the report, and whether the busy time has passed.
    struct StatusStep {
        DfuStatus report{};
        bool startsBusyTime = false;
        bool completes = false;
    };

    Answer standardRequest(const SetupPacket& setup, std::span<std::uint8_t> data) const;
    Answer dfuRequest(const SetupPacket& setup, std::span<std::uint8_t> data, Time now);
    Answer dnload(std::uint16_t blockNumber, std::span<const std::uint8_t> data);
    Answer upload(std::uint16_t blockNumber, std::span<std::uint8_t> data);
    Answer getstatus(std::span<std::uint8_t> data, Time now);
    StatusStep nextStatus() const;
    void complete(const Operation& operation);
    void fail(std::uint8_t bStatus);
    Answer stalled();
    bool isFlash(std::uint16_t first, std::uint16_t last) const;

    DeviceSpec spec_;
    std::uint16_t flashStart_;
    std::array<std::uint8_t, 18> deviceDescriptor_{};
    std::vector<std::uint8_t> configurationDescriptor_;
    std::vector<std::uint8_t> memory_;
    std::uint8_t state_ = dfuIDLE;
    std::uint8_t status_ = DFU_STATUS_OK;
    std::optional<Operation> operation_;
    Time busyUntil_{};
    unsigned eraseCount_ = 0;
    std::optional<std::uint16_t> corruptAddress_;
};

}  // namespace qv8dfu::sim
