// SPDX-License-Identifier: MIT
#include "dfu/Device.h"

#include <cstdio>
#include <utility>

namespace dfu {
namespace {

// Lengths above the library's 8 bytes are refused by the library itself, never cut here.
std::uint32_t lengthOf(std::size_t size) {
    // Narrows the span's size to the library's 32-bit length parameter.
    return static_cast<std::uint32_t>(size);
}

}  // namespace

// The library writes the device count through the reference. The code is tagged with its call so
// that a failure can be reported by name.
Result enumGetNbDevices(std::uint32_t& count, std::uintptr_t window, std::uint32_t message) {
    return {QVDFU_EnumGetNbDevices(&count, window, message), Call::EnumGetNbDevices};
}

Result handleDeviceChange(std::uint32_t wParam, std::uint32_t lParam) {
    return {QVDFU_HandleDeviceChange(wParam, lParam), Call::HandleDeviceChange};
}

// The USB device descriptor places idVendor at offset 8, idProduct at 10, iProduct at 15 and
// iSerialNumber at 16.
DeviceDescriptor decode(const DeviceDescriptorBytes& bytes) {
    // USB 2.0, section 9.6.1: little-endian fields at fixed offsets.
    const auto wordAt = [&bytes](std::size_t offset) {
        // The low byte comes first. For example, bytes 0x34 then 0x12 give 0x1234.
        return static_cast<std::uint16_t>(bytes[offset + 1] << 8 | bytes[offset]);
    };
    return {wordAt(8), wordAt(10), bytes[15], bytes[16]};
}

std::string productWithVendorId(const std::string& product, std::uint16_t idVendor) {
    // The buffer is sized by the longest text plus its terminating zero. %04X of a 16-bit value
    // always yields four digits, so the text is never cut; for example, 0x1234 gives "
    // (VID=1234h)".
    char vendor[sizeof " (VID=FFFFh)"];
    std::snprintf(vendor, sizeof vendor, " (VID=%04Xh)", static_cast<unsigned>(idVendor));
    return product + vendor;
}

Result getDeviceDescriptor(std::uint32_t index, DeviceDescriptorBytes& descriptor) {
    return {QVDFU_GetDeviceDescriptor(index, descriptor.data()), Call::GetDeviceDescriptor};
}

Result getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, std::span<char> text) {
    return {QVDFU_GetStringDescriptor(index, stringIndex, text.data(), lengthOf(text.size())),
            Call::GetStringDescriptor};
}

Result getPortPath(std::uint32_t index, std::span<char> path) {
    return {QVDFU_GetPortPath(index, path.data(), lengthOf(path.size())), Call::GetPortPath};
}

// The close's result is dropped, because a destructor cannot report it.
Device::~Device() {
    if (isOpen()) {
        close();
    }
}

// The source is left with handle 0 and no observer, so it no longer refers to the device.
Device::Device(Device&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), observer_(std::exchange(other.observer_, nullptr)) {}

Device& Device::operator=(Device&& other) noexcept {
    if (this != &other) {
        // The old device moves into a temporary. Its destructor closes that device at the end of
        // the block, after this object has taken over other's. The self-assignment guard keeps an
        // object from closing its own device.
        Device closing(std::move(*this));
        handle_ = std::exchange(other.handle_, 0);
        observer_ = std::exchange(other.observer_, nullptr);
    }
    return *this;
}

template <typename LibraryCall>
Result Device::timed(Call call, LibraryCall libraryCall, const DfuStatus* status) {
    // With no observer, the clock is never read.
    if (observer_ == nullptr) {
        return {libraryCall(), call};
    }
    auto start = std::chrono::steady_clock::now();
    // Only the library call itself is timed.
    Result result{libraryCall(), call};
    auto roundTrip = std::chrono::steady_clock::now() - start;
    // The status is passed on only after a successful call, since after a failure the buffer holds
    // no reply. Only getStatus passes a status at all.
    observer_->requestDone(result, roundTrip, result ? status : nullptr);
    return result;
}

Result Device::open(std::uint32_t index) {
    return timed(Call::Open, [&] { return QVDFU_Open(index, &handle_); });
}

Result Device::close() {
    Result result = timed(Call::Close, [&] { return QVDFU_Close(&handle_); });
    if (result) {
        // A failed close keeps the handle, so a later close, or the destructor, tries again.
        handle_ = 0;
    }
    return result;
}

Result Device::upload(std::span<std::uint8_t> buffer, std::uint16_t blockNumber) {
    return timed(Call::Upload,
                 [&] { return QVDFU_Upload(&handle_, buffer.data(), lengthOf(buffer.size()), blockNumber); });
}

Result Device::dnload(std::span<const std::uint8_t> data, std::uint16_t blockNumber) {
    return timed(Call::Dnload,
                 [&] { return QVDFU_Dnload(&handle_, data.data(), lengthOf(data.size()), blockNumber); });
}

Result Device::getStatus(DfuStatus& status) {
    // The status is also handed to timed so that the observer sees what was read.
    return timed(
        Call::Getstatus, [&] { return QVDFU_Getstatus(&handle_, &status); }, &status);
}

Result Device::clrStatus() {
    return timed(Call::Clrstatus, [&] { return QVDFU_Clrstatus(&handle_); });
}

Result Device::abort() {
    return timed(Call::Abort, [&] { return QVDFU_Abort(&handle_); });
}

Result Device::checkAttached() {
    return timed(Call::CheckAttached, [&] { return QVDFU_CheckAttached(&handle_); });
}

bool Device::stillAttached() {
    // Any answer other than device-gone counts as attached, including other failures. The check
    // goes through timed, so an observer is told of it.
    return checkAttached().code != QVDFU_ERROR_DEVICE_GONE;
}

}  // namespace dfu
