// SPDX-License-Identifier: MIT
#include "qv8dfu/sim/SimulatedLoader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "vondrel/Settings.h"

namespace qv8dfu::sim {
namespace {

// The whole 16-bit address space. Memory reads and writes wrap around modulo this size.
constexpr std::size_t kMemorySize = 0x10000;
// Sector 1 is 0xE000 to 0xEFFF. Sector 2 runs from flashStart_ up to kSector2Last.
constexpr std::uint16_t kSector1First = 0xE000;
constexpr std::uint16_t kSector1Last = 0xEFFF;
constexpr std::uint16_t kSector2Last = 0xDFFF;
// From 0xF000 up is the loader itself. It is never flash, so it cannot be programmed or erased.
constexpr std::uint16_t kLoaderFirst = 0xF000;
// Both info strings lie inside sector 1, so erasing sector 1 clears them.
constexpr std::uint16_t kProductAddress = 0xED00;
constexpr std::uint16_t kVersionAddress = 0xEE00;
// Keeps each string length within the single length byte of the info block.
constexpr std::size_t kMaxInfoString = 255;

// Erase block numbers with the 2-byte unlock key as data; the one above them, 0xFFFF, erases both
// sectors.
constexpr std::uint16_t kEraseSector2 = 0xFFFD;
constexpr std::uint16_t kEraseSector1 = 0xFFFE;
// An erase is recognised only when exactly this many bytes are sent; the same block numbers with
// any other length are treated as a program request.
constexpr std::size_t kEraseRequestLength = 2;

constexpr std::uint32_t kMaxPollTimeoutMs = 0xFFFFFF;  // bwPollTimeout has 24 bits
constexpr std::uint16_t kTransferSize = 8;             // wTransferSize of the functional descriptor

std::uint8_t lowByte(unsigned value) {
    return static_cast<std::uint8_t>(value & 0xFFu);
}

std::uint8_t highByte(unsigned value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFFu);
}

// Sizes from 8 to 60 KB are used as given; any other value falls back to 16 KB. For example, 32
// gives a flash start of 0x8000, while 0 or 61 gives 0xC000. The info block still reports the size
// from the spec, so a device can claim a size its flash does not have.
std::uint16_t physicalFlashKb(unsigned reportedKb) {
    return reportedKb >= 8 && reportedKb <= 60 ? static_cast<std::uint16_t>(reportedKb) : 16;
}

// Multi-byte fields are little-endian, as USB requires.
std::array<std::uint8_t, 18> makeDeviceDescriptor(const DeviceSpec& spec) {
    return {usb::kDeviceDescriptorLength,
            usb::DEVICE_DESCRIPTOR,
            0x00,
            0x02,  // bcdUSB 2.00
            0x00,
            0x00,
            0x00,  // class, subclass and protocol per interface
            64,    // bMaxPacketSize0
            lowByte(spec.vendorId),
            highByte(spec.vendorId),
            lowByte(spec.productId),
            highByte(spec.productId),
            0x00,
            0x01,  // bcdDevice 1.00
            SimulatedLoader::kManufacturerString,
            SimulatedLoader::kProductString,
            0,   // no serial number
            1};  // bNumConfigurations
}

// The total length is 27 bytes, written as 27 and then 0. The functional descriptor stays in place
// even when the interface is the mass-storage one.
std::vector<std::uint8_t> makeConfigurationDescriptor(bool dfuInterface) {
    // A device without a DFU interface shows a mass-storage interface (class 08h, SCSI, bulk-only).
    constexpr std::uint8_t kMassStorageClass = 0x08;
    constexpr std::uint8_t kScsiSubClass = 0x06;
    constexpr std::uint8_t kBulkOnlyProtocol = 0x50;
    constexpr std::uint8_t kConfigurationLength = 9;
    constexpr std::uint8_t kInterfaceLength = 9;
    constexpr std::uint8_t kFunctionalLength = 9;
    constexpr unsigned kTotalLength = kConfigurationLength + kInterfaceLength + kFunctionalLength;
    return {// Configuration: one interface, configuration value 1, bus powered, 100 mA.
            kConfigurationLength, usb::CONFIGURATION_DESCRIPTOR, lowByte(kTotalLength),
            highByte(kTotalLength), 1, 1, 0, 0x80, 50,
            // The DFU interface in DFU mode, without endpoints.
            kInterfaceLength, usb::INTERFACE_DESCRIPTOR, SimulatedLoader::kDfuInterfaceNumber, 0, 0,
            dfuInterface ? dfu::kInterfaceClass : kMassStorageClass,
            dfuInterface ? dfu::kInterfaceSubClass : kScsiSubClass,
            dfuInterface ? dfu::kInterfaceProtocolDfuMode : kBulkOnlyProtocol,
            SimulatedLoader::kInterfaceString,
            // DFU functional descriptor: can download and upload, detach timeout 255 ms, transfer size 8,
            // DFU 1.0.
            kFunctionalLength, dfu::FUNCTIONAL_DESCRIPTOR, 0x03, 0xFF, 0x00, lowByte(kTransferSize),
            highByte(kTransferSize), 0x00, 0x01};
}

// A string descriptor of 8-bit text, each byte one UTF-16 code unit, cut to the 255-byte descriptor.
std::vector<std::uint8_t> makeStringDescriptor(const std::string& text) {
    // At most (255 - 2) / 2 = 126 code units, so bLength never exceeds 254. For example, "Vondrel"
    // gives 7 units and a bLength of 16.
    std::size_t units = std::min<std::size_t>(text.size(), (0xFF - 2) / 2);
    std::vector<std::uint8_t> descriptor{static_cast<std::uint8_t>(2 + 2 * units), usb::STRING_DESCRIPTOR};
    for (std::size_t i = 0; i < units; ++i) {
        descriptor.push_back(static_cast<std::uint8_t>(text[i]));
        descriptor.push_back(0);
    }
    return descriptor;
}

// Cuts a string to 255 bytes so its length fits the single length byte in the info block.
std::string cutInfoString(const std::string& text) {
    return text.substr(0, kMaxInfoString);
}

}  // namespace

// Memory starts as zeros. The flash range is set to 0xFF, and the reset vector is stored high byte
// first at 0xFFFE. The 8-byte info block holds the product address, its length, the version
// address, its length, the reported flash size and a zero. Memory patches are applied last, so
// they may overwrite anything, including the info block and the reset vector.
SimulatedLoader::SimulatedLoader(const DeviceSpec& spec)
    : spec_(spec),
      flashStart_(static_cast<std::uint16_t>(kMemorySize - physicalFlashKb(spec.flashKb) * 1024u)),
      deviceDescriptor_(makeDeviceDescriptor(spec)),
      configurationDescriptor_(makeConfigurationDescriptor(spec.dfuInterface)),
      memory_(kMemorySize, 0x00) {
    if (spec.flashKb > 0xFF) {
        throw std::invalid_argument("a flash size byte holds 0 to 255 KB, not " +
                                    std::to_string(spec.flashKb));
    }
    // The flash is erased, the loader's last bytes hold its reset vector.
    std::fill(memory_.begin() + flashStart_, memory_.begin() + kLoaderFirst, 0xFF);
    memory_[0xFFFE] = highByte(kLoaderFirst);
    memory_[0xFFFF] = lowByte(kLoaderFirst);

    std::string product = cutInfoString(spec.product);
    std::string version = cutInfoString(spec.version);
    std::copy(product.begin(), product.end(), memory_.begin() + kProductAddress);
    std::copy(version.begin(), version.end(), memory_.begin() + kVersionAddress);
    std::array<std::uint8_t, 8> infoBlock{highByte(kProductAddress),
                                          lowByte(kProductAddress),
                                          static_cast<std::uint8_t>(product.size()),
                                          highByte(kVersionAddress),
                                          lowByte(kVersionAddress),
                                          static_cast<std::uint8_t>(version.size()),
                                          static_cast<std::uint8_t>(spec.flashKb),
                                          0x00};
    poke(kDeviceInfoBlockAddress, infoBlock);
    for (const auto& [address, bytes] : spec.memoryPatches) {
        poke(address, bytes);
    }
}

// Index 0 is the language list with its single language. Any other unknown index gives nullopt,
// which callers answer with a stall.
std::optional<std::vector<std::uint8_t>> SimulatedLoader::stringDescriptor(std::uint8_t index) const {
    switch (index) {
        case 0:
            return std::vector<std::uint8_t>{4, usb::STRING_DESCRIPTOR, lowByte(usb::kLanguageEnglishUs),
                                             highByte(usb::kLanguageEnglishUs)};
        case kManufacturerString:
            return makeStringDescriptor("Vondrel");
        case kProductString:
            return makeStringDescriptor(spec_.product);
        case kInterfaceString:
            return makeStringDescriptor("DFU loader");
        default:
            return std::nullopt;
    }
}

// Only a standard-device GET_DESCRIPTOR, or a class request to the DFU interface, is served.
// Anything else stalls and puts the loader into dfuERROR.
SimulatedLoader::Answer SimulatedLoader::controlRequest(const SetupPacket& setup,
                                                        std::span<std::uint8_t> data, Time now) {
    if (setup.bmRequestType == usb::kRequestTypeStandardDeviceIn && setup.bRequest == usb::GET_DESCRIPTOR) {
        return standardRequest(setup, data);
    }
    bool toDfuInterface =
        (setup.bmRequestType == dfu::kRequestTypeIn || setup.bmRequestType == dfu::kRequestTypeOut) &&
        setup.wIndex == kDfuInterfaceNumber;
    return toDfuInterface ? dfuRequest(setup, data, now) : stalled();
}

SimulatedLoader::Answer SimulatedLoader::standardRequest(const SetupPacket& setup,
                                                         std::span<std::uint8_t> data) const {
    std::vector<std::uint8_t> descriptor;
    std::uint8_t type = highByte(setup.wValue);
    std::uint8_t index = lowByte(setup.wValue);
    if (type == usb::DEVICE_DESCRIPTOR && index == 0) {
        descriptor.assign(deviceDescriptor_.begin(), deviceDescriptor_.end());
    } else if (type == usb::CONFIGURATION_DESCRIPTOR && index == 0) {
        descriptor = configurationDescriptor_;
    } else if (auto text = type == usb::STRING_DESCRIPTOR ? stringDescriptor(index) : std::nullopt) {
        descriptor = std::move(*text);
    } else {
        // A stall of a standard request ends at the next setup packet; the DFU state is not touched.
        return {true, 0};
    }
    // A shorter buffer gets the start of the descriptor; for example, a 9-byte read of the 27-byte
    // configuration returns just its first 9 bytes.
    std::size_t length = std::min(descriptor.size(), data.size());
    std::copy_n(descriptor.begin(), length, data.begin());
    return {false, length};
}

// A request sent in the wrong direction stalls. CLRSTATUS is accepted only in dfuERROR. ABORT is
// accepted only in the idle, upload-idle and download-sync states, and it also drops any pending
// operation.
SimulatedLoader::Answer SimulatedLoader::dfuRequest(const SetupPacket& setup, std::span<std::uint8_t> data,
                                                    Time now) {
    bool in = setup.deviceToHost();
    switch (setup.bRequest) {
        case dfu::DFU_DNLOAD:
            return in ? stalled() : dnload(setup.wValue, data);
        case dfu::DFU_UPLOAD:
            return in ? upload(setup.wValue, data) : stalled();
        case dfu::DFU_GETSTATUS:
            return in ? getstatus(data, now) : stalled();
        case dfu::DFU_GETSTATE:
            if (!in || data.empty()) {
                return stalled();
            }
            data[0] = state_;
            return {false, 1};
        case dfu::DFU_CLRSTATUS:
            if (in || !data.empty() || state_ != dfuERROR) {
                return stalled();
            }
            state_ = dfuIDLE;
            status_ = DFU_STATUS_OK;
            return {};
        case dfu::DFU_ABORT:
            if (in || !data.empty() ||
                (state_ != dfuIDLE && state_ != dfuDNLOAD_SYNC && state_ != dfuDNLOAD_IDLE &&
                 state_ != dfuUPLOAD_IDLE)) {
                return stalled();
            }
            state_ = dfuIDLE;
            status_ = DFU_STATUS_OK;
            operation_.reset();
            return {};
        default:
            return stalled();
    }
}

SimulatedLoader::Answer SimulatedLoader::dnload(std::uint16_t blockNumber,
                                                std::span<const std::uint8_t> data) {
    // A block holds 1 to 8 bytes and may be sent only from dfuIDLE or dfuDNLOAD_IDLE.
    if ((state_ != dfuIDLE && state_ != dfuDNLOAD_IDLE) || data.empty() || data.size() > kTransferSize) {
        return stalled();
    }
    bool eraseRequest = blockNumber >= kEraseSector2 && data.size() == kEraseRequestLength;
    Operation operation;
    if (eraseRequest) {
        // A wrong key does not stall. The bytes are accepted and the loader enters dfuERROR with
        // errERASE, which the next GETSTATUS reports.
        if (!std::equal(data.begin(), data.end(), vondrel::kEraseUnlockKey.begin())) {
            fail(DFU_STATUS_errERASE);
            return {false, data.size()};
        }
        operation.erase = true;
        // Block 0xFFFE erases sector 1 and 0xFFFD erases flashStart_ to 0xDFFF; 0xFFFF matches
        // neither test and so spans flashStart_ to 0xEFFF.
        operation.first = blockNumber == kEraseSector1 ? kSector1First : flashStart_;
        operation.last = blockNumber == kEraseSector2 ? kSector2Last : kSector1Last;
        operation.pollTimeoutMs = spec_.erasePollTimeoutMs;
    } else {
        // The end is computed in size_t so a block near the top cannot wrap. For example, 0xFFFA
        // plus 8 bytes ends at 0x10001 and is refused with errADDRESS.
        std::size_t last = blockNumber + data.size() - 1;
        if (last > 0xFFFF || !isFlash(blockNumber, static_cast<std::uint16_t>(last))) {
            fail(DFU_STATUS_errADDRESS);
            return {false, data.size()};
        }
        auto target = memory_.begin() + blockNumber;
        // Programming only writes onto erased bytes; any byte that is not 0xFF fails with
        // errCHECK_ERASED, and nothing is written.
        if (!std::all_of(target, target + static_cast<std::ptrdiff_t>(data.size()),
                         [](std::uint8_t byte) { return byte == 0xFF; })) {
            fail(DFU_STATUS_errCHECK_ERASED);
            return {false, data.size()};
        }
        operation.first = blockNumber;
        operation.last = static_cast<std::uint16_t>(last);
        operation.bytes.assign(data.begin(), data.end());
        operation.pollTimeoutMs = spec_.programPollTimeoutMs;
    }
    operation.pollTimeoutMs = std::min(operation.pollTimeoutMs, kMaxPollTimeoutMs);
    // Nothing changes in memory yet; the operation is applied by the second GETSTATUS that
    // follows.
    operation_ = std::move(operation);
    state_ = dfuDNLOAD_SYNC;
    return {false, data.size()};
}

// Reads any address, loader included, wrapping at 64 KB, and always returns the full buffer
// length.
SimulatedLoader::Answer SimulatedLoader::upload(std::uint16_t blockNumber, std::span<std::uint8_t> data) {
    if ((state_ != dfuIDLE && state_ != dfuUPLOAD_IDLE) || data.empty() || data.size() > kTransferSize) {
        return stalled();
    }
    std::vector<std::uint8_t> bytes = memory(blockNumber, data.size());
    std::copy(bytes.begin(), bytes.end(), data.begin());
    state_ = dfuUPLOAD_IDLE;
    return {false, data.size()};
}

// The first GETSTATUS after a download reports dfuDNBUSY and starts the busy time; the second
// applies the operation. For example, with a 500 ms erase timeout, a poll at t=0 sets busyUntil_
// to 500, and a poll at t=100 erases the sector and returns a ready time of 500, so the bus
// advances the clock to 500 before answering.
SimulatedLoader::Answer SimulatedLoader::getstatus(std::span<std::uint8_t> data, Time now) {
    if (data.size() < dfu::kStatusLength) {
        return stalled();
    }
    StatusStep step = nextStatus();
    if (step.startsBusyTime) {
        busyUntil_ = now + std::chrono::milliseconds(operation_->pollTimeoutMs);
    }
    if (step.completes) {
        complete(*operation_);
        operation_.reset();
    }
    state_ = step.report.bState;
    std::memcpy(data.data(), &step.report, dfu::kStatusLength);
    return {false, dfu::kStatusLength, step.completes ? std::max(now, busyUntil_) : now};
}

// Computes the next report without changing anything, which is why status() can show what the next
// GETSTATUS would say. The 24-bit poll timeout is stored little-endian; for example, 500 gives F4
// 01 00.
SimulatedLoader::StatusStep SimulatedLoader::nextStatus() const {
    StatusStep step;
    step.report.bStatus = status_;
    step.report.bState = state_;
    std::uint32_t pollTimeoutMs = 0;
    if (state_ == dfuDNLOAD_SYNC) {
        step.startsBusyTime = true;
        step.report.bState = dfuDNBUSY;
        pollTimeoutMs = operation_->pollTimeoutMs;
    } else if (state_ == dfuDNBUSY) {
        step.completes = true;
        step.report.bState = dfuDNLOAD_IDLE;
    }
    step.report.bwPollTimeout[0] = lowByte(pollTimeoutMs);
    step.report.bwPollTimeout[1] = highByte(pollTimeoutMs);
    step.report.bwPollTimeout[2] = lowByte(pollTimeoutMs >> 16);
    return step;
}

DfuStatus SimulatedLoader::status() const {
    return nextStatus().report;
}

// An erase fills the inclusive range with 0xFF and is counted. A program writes the bytes and
// then, if a pending corrupt address lies in the range, flips its lowest bit once and clears it.
void SimulatedLoader::complete(const Operation& operation) {
    if (operation.erase) {
        std::fill(memory_.begin() + operation.first, memory_.begin() + operation.last + 1, 0xFF);
        ++eraseCount_;
    } else {
        poke(operation.first, operation.bytes);
        if (corruptAddress_ && *corruptAddress_ >= operation.first && *corruptAddress_ <= operation.last) {
            memory_[*corruptAddress_] ^= 0x01;
            corruptAddress_.reset();
        }
    }
}

// busyUntil_ is cleared so that the completing GETSTATUS is not delayed by an earlier busy time.
void SimulatedLoader::setState(std::uint8_t bState, std::uint8_t bStatus) {
    state_ = bState;
    status_ = bStatus;
    operation_.reset();
    // A state that waits for an operation gets an empty one that completes at once.
    if (state_ == dfuDNLOAD_SYNC || state_ == dfuDNBUSY) {
        operation_ = Operation{.erase = false, .first = 0, .last = 0, .bytes = {}, .pollTimeoutMs = 0};
        busyUntil_ = {};
    }
}

// A failure always drops the pending operation, so a later CLRSTATUS cannot bring it back.
void SimulatedLoader::fail(std::uint8_t bStatus) {
    state_ = dfuERROR;
    status_ = bStatus;
    operation_.reset();
}

void SimulatedLoader::stall() {
    fail(DFU_STATUS_errSTALLEDPKT);
}

SimulatedLoader::Answer SimulatedLoader::stalled() {
    stall();
    return {true, 0};
}

// Inclusive on both ends: first must be at least flashStart_, and last must be below 0xF000.
bool SimulatedLoader::isFlash(std::uint16_t first, std::uint16_t last) const {
    return first >= flashStart_ && last < kLoaderFirst;
}

// Wraps at 64 KB; for example, 4 bytes from 0xFFFE read 0xFFFE, 0xFFFF, 0x0000 and 0x0001.
std::vector<std::uint8_t> SimulatedLoader::memory(std::uint16_t address, std::size_t length) const {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = memory_[(address + i) % kMemorySize];
    }
    return bytes;
}

// Wraps the same way as memory(), so a write that crosses 0xFFFF continues at 0x0000.
void SimulatedLoader::poke(std::uint16_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        memory_[(address + i) % kMemorySize] = bytes[i];
    }
}

}  // namespace qv8dfu::sim
