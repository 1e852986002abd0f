#include "Library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "Descriptors.h"
#include "ResultCodes.h"
#include "platform/DeviceNotifications.h"

namespace qv8dfu {
namespace {

bool isTransferLength(std::uint32_t length) {
    return length >= 1 && length <= QVDFU_MAX_TRANSFER;
}

void tellUser(const std::string& text) {
    std::fprintf(stderr, "libqv8dfu: %s\n", text.c_str());
}

}  // namespace

Library& Library::instance() {
    static Library library;
    return library;
}

Library::~Library() {
    dropConnections();
    if (transport_ != nullptr) {
        transport_->stopHotplug();
    }
}

void Library::install(TransportChoice choice) {
    std::lock_guard lock(mutex_);
    adopt(std::move(choice));
}

template <typename Body>
std::uint32_t Library::call(sim::CallRecord& record, DfuStatus* injectedStatus, Body body) {
    std::uint32_t result = QVDFU_ERROR_OTHER;
    std::optional<std::pair<platform::WindowHandle, platform::WindowMessage>> post;
    try {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return QVDFU_ERROR_NOT_AVAILABLE;
        }
        std::optional<Interception> interception =
            hooks_ != nullptr ? hooks_->intercept(record.function) : std::nullopt;
        bool recording = hooks_ != nullptr && hooks_->recording();
        if (interception) {
            result = interception->result;
            if (interception->status && injectedStatus != nullptr) {
                *injectedStatus = *interception->status;
            }
        } else {
            result = body(recording ? &record : nullptr);
        }
        if (recording) {
            record.result = result;
            hooks_->record(std::move(record));
        }
        post.swap(pendingPost_);
    } catch (const std::bad_alloc&) {
        result = QVDFU_ERROR_NO_MEMORY;
    } catch (...) {
        result = QVDFU_ERROR_OTHER;
    }
    // Outside the lock: the window's sink may call back into the library.
    if (post) {
        platform::PostMessage(post->first, post->second);
    }
    return result;
}

bool Library::ready() {
    if (!selected_) {
        selected_ = true;
        adopt(chooseTransport());
    }
    return transport_ != nullptr;
}

void Library::adopt(TransportChoice choice) {
    dropConnections();
    if (transport_ != nullptr) {
        transport_->stopHotplug();
    }
    selected_ = true;
    transport_ = std::move(choice.transport);
    hooks_ = choice.hooks;
    devices_.reset();
    window_ = 0;
    message_ = 0;
    if (!choice.failure.empty()) {
        tellUser(choice.failure);
    }
    if (transport_ == nullptr) {
        return;
    }
    TransportError hotplug = transport_->startHotplug([](HotplugEvent event) {
        platform::broadcastDeviceChange(platform::kDfuDeviceInterfaceClass,
                                        event == HotplugEvent::Arrived ? platform::DBT_DEVICEARRIVAL
                                                                       : platform::DBT_DEVICEREMOVECOMPLETE);
    });
    if (hotplug != TransportError::None) {
        tellUser(
            "devices that are plugged in or out will not be noticed: the USB stack offers no hot-plug "
            "events");
    }
}

void Library::dropConnections() {
    handles_.clear();
    for (auto& [key, shared] : connections_) {
        shared.connection->close();
    }
    connections_.clear();
}

std::uint32_t Library::enumerate(std::vector<DeviceKey>& devices) {
    return resultCode(transport_->enumerate(devices), DeviceRole::Listed);
}

std::uint32_t Library::listedDevice(std::uint32_t index, DeviceKey& key) {
    if (!devices_) {
        std::vector<DeviceKey> devices;
        if (std::uint32_t result = enumerate(devices); result != QVDFU_SUCCESS) {
            return result;
        }
        devices_ = std::move(devices);
    }
    if (index >= devices_->size()) {
        return QVDFU_ERROR_NO_SUCH_DEVICE;
    }
    key = (*devices_)[index];
    return QVDFU_SUCCESS;
}

std::optional<DfuInterface> Library::dfuOf(const std::uint32_t* handle) {
    auto found = handles_.find(*handle);
    if (found == handles_.end()) {
        return std::nullopt;
    }
    SharedConnection& shared = connections_.at(found->second);
    return DfuInterface(*shared.connection, shared.interfaceNumber);
}

std::uint32_t Library::enumGetNbDevices(std::uint32_t* count, platform::WindowHandle window,
                                        std::uint32_t message) {
    sim::CallRecord record{.function = sim::ApiFunction::EnumGetNbDevices};
    return call(record, nullptr, [&](sim::CallRecord*) {
        if (count == nullptr) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        std::vector<DeviceKey> devices;
        if (std::uint32_t result = enumerate(devices); result != QVDFU_SUCCESS) {
            return result;
        }
        *count = static_cast<std::uint32_t>(devices.size());
        devices_ = std::move(devices);
        window_ = window;
        message_ = message;
        return QVDFU_SUCCESS;
    });
}

std::uint32_t Library::handleDeviceChange() {
    sim::CallRecord record{.function = sim::ApiFunction::HandleDeviceChange};
    return call(record, nullptr, [&](sim::CallRecord*) {
        std::vector<DeviceKey> devices;
        if (std::uint32_t result = enumerate(devices); result != QVDFU_SUCCESS) {
            return result;
        }
        bool changed = devices_ != devices;
        devices_ = std::move(devices);
        if (changed && window_ != 0) {
            pendingPost_.emplace(window_, platform::WindowMessage{message_, 0, 0});
        }
        return QVDFU_SUCCESS;
    });
}

std::uint32_t Library::getDeviceDescriptor(std::uint32_t index, std::uint8_t* descriptor) {
    sim::CallRecord record{.function = sim::ApiFunction::GetDeviceDescriptor, .index = index};
    return call(record, nullptr, [&](sim::CallRecord*) {
        if (descriptor == nullptr) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        DeviceKey key = 0;
        if (std::uint32_t result = listedDevice(index, key); result != QVDFU_SUCCESS) {
            return result;
        }
        std::array<std::uint8_t, usb::kDeviceDescriptorLength> bytes{};
        if (TransportError error = transport_->deviceDescriptor(key, bytes); error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        std::memcpy(descriptor, bytes.data(), bytes.size());
        return QVDFU_SUCCESS;
    });
}

std::uint32_t Library::getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, char* buffer,
                                           std::uint32_t bufferLength) {
    sim::CallRecord record{.function = sim::ApiFunction::GetStringDescriptor, .index = index};
    return call(record, nullptr, [&](sim::CallRecord*) {
        // String 0 is the language table, not a text.
        if (buffer == nullptr || bufferLength == 0 || stringIndex == 0 || stringIndex > 0xFF) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        DeviceKey key = 0;
        if (std::uint32_t result = listedDevice(index, key); result != QVDFU_SUCCESS) {
            return result;
        }
        std::vector<std::uint8_t> languages;
        if (TransportError error = transport_->stringDescriptor(key, 0, 0, languages);
            error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        std::uint16_t language = firstLanguage(languages).value_or(usb::kLanguageEnglishUs);
        std::vector<std::uint8_t> descriptor;
        TransportError error =
            transport_->stringDescriptor(key, static_cast<std::uint8_t>(stringIndex), language, descriptor);
        if (error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        std::optional<std::string> text = stringText(descriptor);
        if (!text) {
            return QVDFU_ERROR_IO;
        }
        std::size_t length = std::min<std::size_t>(text->size(), bufferLength - 1);
        std::memcpy(buffer, text->data(), length);
        buffer[length] = '\0';
        return QVDFU_SUCCESS;
    });
}

std::uint32_t Library::getPortPath(std::uint32_t index, char* buffer, std::uint32_t bufferLength) {
    // Not one of the eleven functions: it is neither logged nor open to injected call faults.
    try {
        std::lock_guard lock(mutex_);
        if (!ready()) {
            return QVDFU_ERROR_NOT_AVAILABLE;
        }
        if (buffer == nullptr || bufferLength == 0) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        DeviceKey key = 0;
        if (std::uint32_t result = listedDevice(index, key); result != QVDFU_SUCCESS) {
            return result;
        }
        std::string path;
        if (TransportError error = transport_->portPath(key, path); error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        std::size_t length = std::min<std::size_t>(path.size(), bufferLength - 1);
        std::memcpy(buffer, path.data(), length);
        buffer[length] = '\0';
        return QVDFU_SUCCESS;
    } catch (const std::bad_alloc&) {
        return QVDFU_ERROR_NO_MEMORY;
    } catch (...) {
        return QVDFU_ERROR_OTHER;
    }
}

std::uint32_t Library::openDevice(DeviceKey key, std::uint32_t& handle) {
    if (handles_.size() >= QVDFU_MAX_OPEN_HANDLES) {
        return QVDFU_ERROR_TOO_MANY_OPEN;
    }
    auto shared = connections_.find(key);
    if (shared == connections_.end()) {
        std::vector<std::uint8_t> configuration;
        if (TransportError error = transport_->configurationDescriptor(key, configuration);
            error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        std::optional<std::uint8_t> interfaceNumber = findDfuInterface(configuration);
        if (!interfaceNumber) {
            return QVDFU_ERROR_NO_DFU_INTERFACE;
        }
        std::unique_ptr<Connection> connection;
        if (TransportError error = transport_->open(key, *interfaceNumber, connection);
            error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        shared =
            connections_.emplace(key, SharedConnection{std::move(connection), *interfaceNumber, 0}).first;
    }
    ++shared->second.handles;
    handle = nextHandle_++;
    handles_.emplace(handle, key);
    return QVDFU_SUCCESS;
}

std::uint32_t Library::open(std::uint32_t index, std::uint32_t* handle) {
    sim::CallRecord record{.function = sim::ApiFunction::Open, .index = index};
    // A failed open leaves 0 in *handle, whatever made it fail.
    if (handle != nullptr) {
        *handle = 0;
    }
    return call(record, nullptr, [&](sim::CallRecord*) {
        if (handle == nullptr) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        DeviceKey key = 0;
        if (std::uint32_t result = listedDevice(index, key); result != QVDFU_SUCCESS) {
            return result;
        }
        return openDevice(key, *handle);
    });
}

std::uint32_t Library::close(const std::uint32_t* handle) {
    sim::CallRecord record{.function = sim::ApiFunction::Close};
    return call(record, nullptr, [&](sim::CallRecord*) {
        if (handle == nullptr) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        auto found = handles_.find(*handle);
        if (found == handles_.end()) {
            return QVDFU_ERROR_NOT_OPEN;
        }
        DeviceKey key = found->second;
        handles_.erase(found);
        auto shared = connections_.find(key);
        if (--shared->second.handles > 0) {
            return QVDFU_SUCCESS;
        }
        // The handle ends even when releasing the interface fails: the device is closed either way.
        TransportError error = shared->second.connection->close();
        connections_.erase(shared);
        return error == TransportError::NoDevice ? QVDFU_SUCCESS : resultCode(error, DeviceRole::Open);
    });
}

std::uint32_t Library::upload(const std::uint32_t* handle, std::uint8_t* buffer, std::uint32_t length,
                              std::uint16_t blockNumber) {
    sim::CallRecord record{
        .function = sim::ApiFunction::Upload, .length = length, .blockNumber = blockNumber};
    return call(record, nullptr, [&](sim::CallRecord* log) {
        if (handle == nullptr || buffer == nullptr || !isTransferLength(length)) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        std::optional<DfuInterface> dfu = dfuOf(handle);
        if (!dfu) {
            return QVDFU_ERROR_NOT_OPEN;
        }
        std::uint32_t result = dfu->upload(blockNumber, std::span(buffer, length));
        if (result == QVDFU_SUCCESS && log != nullptr) {
            log->data.assign(buffer, buffer + length);
        }
        return result;
    });
}

std::uint32_t Library::dnload(const std::uint32_t* handle, const std::uint8_t* data, std::uint32_t length,
                              std::uint16_t blockNumber) {
    sim::CallRecord record{
        .function = sim::ApiFunction::Dnload, .length = length, .blockNumber = blockNumber};
    return call(record, nullptr, [&](sim::CallRecord* log) {
        if (handle == nullptr || data == nullptr || !isTransferLength(length)) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        if (log != nullptr) {
            log->data.assign(data, data + length);
        }
        std::optional<DfuInterface> dfu = dfuOf(handle);
        if (!dfu) {
            return QVDFU_ERROR_NOT_OPEN;
        }
        return dfu->dnload(blockNumber, std::span(data, length));
    });
}

std::uint32_t Library::getstatus(const std::uint32_t* handle, DfuStatus* status) {
    sim::CallRecord record{.function = sim::ApiFunction::Getstatus};
    return call(record, status, [&](sim::CallRecord*) {
        if (handle == nullptr || status == nullptr) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        std::optional<DfuInterface> dfu = dfuOf(handle);
        return dfu ? dfu->getstatus(*status) : QVDFU_ERROR_NOT_OPEN;
    });
}

std::uint32_t Library::clrstatus(const std::uint32_t* handle) {
    sim::CallRecord record{.function = sim::ApiFunction::Clrstatus};
    return call(record, nullptr, [&](sim::CallRecord*) {
        if (handle == nullptr) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        std::optional<DfuInterface> dfu = dfuOf(handle);
        return dfu ? dfu->clrstatus() : QVDFU_ERROR_NOT_OPEN;
    });
}

std::uint32_t Library::abort(const std::uint32_t* handle) {
    sim::CallRecord record{.function = sim::ApiFunction::Abort};
    return call(record, nullptr, [&](sim::CallRecord*) {
        if (handle == nullptr) {
            return QVDFU_ERROR_INVALID_ARGUMENT;
        }
        std::optional<DfuInterface> dfu = dfuOf(handle);
        return dfu ? dfu->abort() : QVDFU_ERROR_NOT_OPEN;
    });
}

}  // namespace qv8dfu
