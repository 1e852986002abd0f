#include "dfu/Device.h"

#include <utility>

namespace dfu {
namespace {

// Lengths above the library's 8 bytes are refused by the library itself, never cut here.
std::uint32_t lengthOf(std::size_t size) {
    return static_cast<std::uint32_t>(size);
}

}  // namespace

Result enumGetNbDevices(std::uint32_t& count, std::uintptr_t window, std::uint32_t message) {
    return {QVDFU_EnumGetNbDevices(&count, window, message), Call::EnumGetNbDevices};
}

Result handleDeviceChange(std::uint32_t wParam, std::uint32_t lParam) {
    return {QVDFU_HandleDeviceChange(wParam, lParam), Call::HandleDeviceChange};
}

Result getDeviceDescriptor(std::uint32_t index, DeviceDescriptorBytes& descriptor) {
    return {QVDFU_GetDeviceDescriptor(index, descriptor.data()), Call::GetDeviceDescriptor};
}

Result getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, std::span<char> text) {
    return {QVDFU_GetStringDescriptor(index, stringIndex, text.data(), lengthOf(text.size())),
            Call::GetStringDescriptor};
}

Device::~Device() {
    if (isOpen()) {
        QVDFU_Close(&handle_);
    }
}

Device::Device(Device&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

Device& Device::operator=(Device&& other) noexcept {
    if (this != &other) {
        Device closing(std::move(*this));
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

Result Device::open(std::uint32_t index) {
    return {QVDFU_Open(index, &handle_), Call::Open};
}

Result Device::close() {
    Result result{QVDFU_Close(&handle_), Call::Close};
    if (result) {
        handle_ = 0;
    }
    return result;
}

Result Device::upload(std::span<std::uint8_t> buffer, std::uint16_t blockNumber) {
    return {QVDFU_Upload(&handle_, buffer.data(), lengthOf(buffer.size()), blockNumber), Call::Upload};
}

Result Device::dnload(std::span<const std::uint8_t> data, std::uint16_t blockNumber) {
    return {QVDFU_Dnload(&handle_, data.data(), lengthOf(data.size()), blockNumber), Call::Dnload};
}

Result Device::getStatus(DfuStatus& status) {
    return {QVDFU_Getstatus(&handle_, &status), Call::Getstatus};
}

Result Device::clrStatus() {
    return {QVDFU_Clrstatus(&handle_), Call::Clrstatus};
}

Result Device::abort() {
    return {QVDFU_Abort(&handle_), Call::Abort};
}

bool Device::stillAttached() {
    return QVDFU_CheckAttached(&handle_) != QVDFU_ERROR_DEVICE_GONE;
}

}  // namespace dfu
