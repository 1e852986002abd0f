// SPDX-License-Identifier: MIT
#include "Library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ResultCodes.h"
#include "platform/DeviceNotifications.h"
#include "qv8dfu/Descriptors.h"

namespace qv8dfu {
namespace {

// Writes to standard error with a "libqv8dfu: " prefix; the failure of a transport choice and a
// missing hot-plug service are reported this way.
void tellUser(const std::string& text) {
    std::fprintf(stderr, "libqv8dfu: %s\n", text.c_str());
}

// Copies text into buffer as a zero-terminated string, cut to fit bufferLength (at least 1) bytes.
void copyCut(const std::string& text, char* buffer, std::uint32_t bufferLength) {
    // Both callers reject a bufferLength of 0, so bufferLength - 1 cannot wrap. With "ABCDEF" and
    // bufferLength 4, "ABC" and the terminator are written, and the call still reports success.
    std::size_t length = std::min<std::size_t>(text.size(), bufferLength - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Whether length is one that QVDFU_Upload and QVDFU_Dnload accept.
constexpr bool isTransferLength(std::uint32_t length) {
    // A length of 0 is rejected, as is any length over QVDFU_MAX_TRANSFER, which is also the size
    // of DfuInterface::dnload's copy buffer.
    return length >= 1 && length <= QVDFU_MAX_TRANSFER;
}

}  // namespace

Library& Library::instance() {
    // This is a function-local static: it is built on the first call, even when threads race, and
    // destroyed at process exit, which runs ~Library.
    static Library library;
    return library;
}

Library::~Library() {
    // At exit, in any client: the hot-plug thread ends before anything that it reads is destroyed.
    if (transport_ != nullptr) {
        transport_->stopHotplug();
    }
    dropConnections();
}

void Library::install(TransportChoice choice) {
    // std::scoped_lock takes both mutexes without deadlock. Both are needed because adopt closes
    // connections and replaces the transport that the transport-lock holders use.
    std::scoped_lock lock(transportMutex_, stateMutex_);
    adopt(std::move(choice));
}

DeviceApi* Library::front() {
    std::lock_guard lock(stateMutex_);
    // The pointer is used after the lock is released, which is why install must not run while
    // other threads are calling.
    return ready() ? front_ : nullptr;
}

bool Library::ready() {
    // The choice is made only once. If it fails, transport_ stays null and every later call gives
    // QVDFU_ERROR_NOT_AVAILABLE; nothing retries until install().
    if (!selected_) {
        selected_ = true;
        adopt(chooseTransport());
    }
    return transport_ != nullptr;
}

void Library::adopt(TransportChoice choice) {
    if (transport_ != nullptr) {
        transport_->stopHotplug();
    }
    dropConnections();
    // This is set here as well as in ready(), so that after install() the first front() keeps the
    // installed transport instead of calling chooseTransport().
    selected_ = true;
    transport_ = std::move(choice.transport);
    // The decorator is used only together with a transport. Without a transport front_ is this,
    // but front() returns null anyway.
    front_ = transport_ != nullptr && choice.front ? &choice.front(*this) : this;
    // Forgetting the list makes the next index-based call enumerate on the new transport. A zero
    // window means handleDeviceChange sends nothing until enumGetNbDevices names a window again.
    devices_.reset();
    window_ = 0;
    message_ = 0;
    if (!choice.failure.empty()) {
        tellUser(choice.failure);
    }
    if (transport_ == nullptr) {
        return;
    }
    // The callback captures nothing and only broadcasts; a program that hears it calls
    // QVDFU_HandleDeviceChange to compare the lists.
    TransportError hotplug = transport_->startHotplug([](HotplugEvent event) {
        platform::broadcastDeviceChange(platform::kDfuDeviceInterfaceClass,
                                        event == HotplugEvent::Arrived ? platform::DBT_DEVICEARRIVAL
                                                                       : platform::DBT_DEVICEREMOVECOMPLETE);
    });
    // Having no hot-plug events is not fatal: the transport is kept, and only the notice is
    // printed.
    if (hotplug != TransportError::None) {
        tellUser(
            "devices that are plugged in or out will not be noticed: the USB stack offers no hot-plug "
            "events");
    }
}

void Library::dropConnections() {
    // Handles go first. Each connection is then closed under its request lock, so a request still
    // in flight finishes first. Once reset, the connection is null, which onDevice checks for any
    // thread that still holds the shared pointer.
    handles_.clear();
    for (auto& [key, shared] : connections_) {
        std::lock_guard requests(shared->requestMutex);
        shared->connection->close();
        shared->connection.reset();
    }
    connections_.clear();
}

std::uint32_t Library::enumerate(std::vector<DeviceKey>& devices) {
    std::vector<DeviceKey> attached;
    if (TransportError error = transport_->enumerate(attached); error != TransportError::None) {
        // On failure, devices is left as the caller passed it, and the caller keeps its old list.
        return resultCode(error, DeviceRole::Listed);
    }
    // Only devices with a DFU interface count: a memory stick or a mouse that comes or goes moves no
    // device index. A device whose configuration cannot be read cannot be opened either.
    devices.clear();
    // A single vector is reused for the configuration of every device in the loop.
    std::vector<std::uint8_t> configuration;
    for (DeviceKey key : attached) {
        if (transport_->configurationDescriptor(key, configuration) == TransportError::None &&
            findDfuInterface(configuration)) {
            devices.push_back(key);
        }
    }
    return QVDFU_SUCCESS;
}

std::uint32_t Library::listedDevice(std::uint32_t index, DeviceKey& key) {
    std::unique_lock lock(stateMutex_);
    // An empty optional means no list has been taken yet. For example, QVDFU_GetDeviceDescriptor
    // before any QVDFU_EnumGetNbDevices enumerates here.
    if (!devices_) {
        // Enumerating without the state lock: the transport lock, which the caller holds, keeps other
        // enumerations out.
        lock.unlock();
        std::vector<DeviceKey> devices;
        if (std::uint32_t result = enumerate(devices); result != QVDFU_SUCCESS) {
            // devices_ stays unset, so the next call enumerates again.
            return result;
        }
        lock.lock();
        devices_ = std::move(devices);
    }
    // With two devices listed, indices 0 and 1 are valid and index 2 gives
    // QVDFU_ERROR_NO_SUCH_DEVICE.
    if (index >= devices_->size()) {
        return QVDFU_ERROR_NO_SUCH_DEVICE;
    }
    key = (*devices_)[index];
    return QVDFU_SUCCESS;
}

template <typename Work>
std::uint32_t Library::onListedDevice(std::uint32_t index, Work work) {
    // The transport lock is held for the whole of work, so every transport_ call inside it runs
    // alone.
    std::lock_guard transport(transportMutex_);
    DeviceKey key = 0;
    if (std::uint32_t result = listedDevice(index, key); result != QVDFU_SUCCESS) {
        return result;
    }
    return work(key);
}

Library::ConnectionPtr Library::connectionOf(const std::uint32_t* handle) {
    std::lock_guard lock(stateMutex_);
    auto found = handles_.find(*handle);
    // at() cannot throw here: openDevice adds a connection before its handle, and close removes
    // the handle before the connection.
    return found != handles_.end() ? connections_.at(found->second) : nullptr;
}

template <typename Request>
std::uint32_t Library::onDevice(const std::uint32_t* handle, Request request) {
    // The shared pointer keeps the connection alive even if close() erases it from connections_.
    // The state lock is already released here, so it is never held during the transfer.
    ConnectionPtr shared = connectionOf(handle);
    if (shared == nullptr) {
        return QVDFU_ERROR_NOT_OPEN;
    }
    // Only this device's requests wait for each other.
    std::lock_guard requests(shared->requestMutex);
    if (shared->connection == nullptr) {
        return QVDFU_ERROR_NOT_OPEN;  // closed by another thread meanwhile
    }
    // The DfuInterface is built for each request; it only borrows the connection and its interface
    // number.
    DfuInterface dfu(*shared->connection, shared->interfaceNumber);
    return request(dfu);
}

std::uint32_t Library::enumGetNbDevices(std::uint32_t* count, std::uintptr_t window, std::uint32_t message) {
    if (count == nullptr) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    std::lock_guard transport(transportMutex_);
    std::vector<DeviceKey> devices;
    // The device count is enumerated afresh each time and never read from the cached list.
    if (std::uint32_t result = enumerate(devices); result != QVDFU_SUCCESS) {
        return result;
    }
    *count = static_cast<std::uint32_t>(devices.size());
    std::lock_guard lock(stateMutex_);
    // The window and message are stored so that handleDeviceChange can tell this window when the
    // list changes.
    devices_ = std::move(devices);
    window_ = window;
    message_ = message;
    return QVDFU_SUCCESS;
}

std::uint32_t Library::handleDeviceChange() {
    std::optional<std::pair<platform::WindowHandle, platform::WindowMessage>> changed;
    std::uint32_t result = [&] {
        std::lock_guard transport(transportMutex_);
        std::vector<DeviceKey> devices;
        if (std::uint32_t listed = enumerate(devices); listed != QVDFU_SUCCESS) {
            return listed;
        }
        std::lock_guard lock(stateMutex_);
        // An unchanged list sends nothing. For example, plugging in a mouse leaves the DFU list
        // equal, so no message is sent.
        if (devices_ != devices && window_ != 0) {
            // The message is the one the program registered, with both parameters 0.
            changed.emplace(window_, platform::WindowMessage{message_, 0, 0});
        }
        devices_ = std::move(devices);
        return QVDFU_SUCCESS;
    }();
    // Outside every lock: the window's handler calls back into the library. Sent, not posted: on the
    // window's thread the window refreshes its list before any other event can use an index of the
    // list that this call has just taken.
    if (changed) {
        platform::SendMessage(changed->first, changed->second);
    }
    return result;
}

std::uint32_t Library::getDeviceDescriptor(std::uint32_t index, std::uint8_t* descriptor) {
    if (descriptor == nullptr) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    return onListedDevice(index, [&](DeviceKey key) {
        // The caller's descriptor must hold usb::kDeviceDescriptorLength bytes; it is written only
        // on success.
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
    // String 0 is the language table, not a text.
    if (buffer == nullptr || bufferLength == 0 || stringIndex == 0 || stringIndex > 0xFF) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    return onListedDevice(index, [&](DeviceKey key) {
        std::vector<std::uint8_t> languages;
        if (TransportError error = transport_->stringDescriptor(key, 0, 0, languages);
            error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        // The device's first language is used. If its table names none, US English is used
        // instead.
        std::uint16_t language = firstLanguage(languages).value_or(usb::kLanguageEnglishUs);
        std::vector<std::uint8_t> descriptor;
        TransportError error =
            transport_->stringDescriptor(key, static_cast<std::uint8_t>(stringIndex), language, descriptor);
        if (error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        std::optional<std::string> text = stringText(descriptor);
        if (!text) {
            // A descriptor that stringText cannot decode counts as malformed, which QVDFU_ERROR_IO
            // describes.
            return QVDFU_ERROR_IO;
        }
        copyCut(*text, buffer, bufferLength);
        return QVDFU_SUCCESS;
    });
}

std::uint32_t Library::getPortPath(std::uint32_t index, char* buffer, std::uint32_t bufferLength) {
    if (buffer == nullptr || bufferLength == 0) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    return onListedDevice(index, [&](DeviceKey key) {
        std::string path;
        if (TransportError error = transport_->portPath(key, path); error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        copyCut(path, buffer, bufferLength);
        return QVDFU_SUCCESS;
    });
}

std::uint32_t Library::openDevice(DeviceKey key, std::uint32_t& handle) {
    std::unique_lock lock(stateMutex_);
    // The limit counts handles, not devices, so a second handle on the same device also counts.
    if (handles_.size() >= QVDFU_MAX_OPEN_HANDLES) {
        return QVDFU_ERROR_TOO_MANY_OPEN;
    }
    // A second open of a device already open gets a new handle on the existing connection, without
    // another transport open.
    auto shared = connections_.find(key);
    if (shared == connections_.end()) {
        // The transport lock, which the caller holds, keeps other opens of this device out meanwhile.
        lock.unlock();
        std::vector<std::uint8_t> configuration;
        if (TransportError error = transport_->configurationDescriptor(key, configuration);
            error != TransportError::None) {
            // An early return adds nothing to either map, and *handle keeps the 0 that QVDFU_Open
            // stored.
            return resultCode(error, DeviceRole::Listed);
        }
        std::optional<std::uint8_t> interfaceNumber = findDfuInterface(configuration);
        if (!interfaceNumber) {
            return QVDFU_ERROR_NO_DFU_INTERFACE;
        }
        auto opened = std::make_shared<SharedConnection>();
        opened->interfaceNumber = *interfaceNumber;
        if (TransportError error = transport_->open(key, *interfaceNumber, opened->connection);
            error != TransportError::None) {
            return resultCode(error, DeviceRole::Listed);
        }
        // Meanwhile handles may only have gone: opening takes the transport lock.
        lock.lock();
        // No other thread can have added this key meanwhile, because the caller holds the
        // transport lock.
        shared = connections_.emplace(key, std::move(opened)).first;
    }
    ++shared->second->handles;
    // Handles start at 1, so the 0 that QVDFU_Open stores on failure is not a handle that has been
    // handed out.
    handle = nextHandle_++;
    handles_.emplace(handle, key);
    return QVDFU_SUCCESS;
}

std::uint32_t Library::open(std::uint32_t index, std::uint32_t* handle) {
    if (handle == nullptr) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    return onListedDevice(index, [&](DeviceKey key) { return openDevice(key, *handle); });
}

std::uint32_t Library::close(const std::uint32_t* handle) {
    if (handle == nullptr) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    ConnectionPtr last;
    {
        std::lock_guard lock(stateMutex_);
        auto found = handles_.find(*handle);
        if (found == handles_.end()) {
            return QVDFU_ERROR_NOT_OPEN;
        }
        DeviceKey key = found->second;
        handles_.erase(found);
        auto shared = connections_.find(key);
        // With two handles on a device, closing the first leaves a count of 1 and returns success;
        // the device stays open.
        if (--shared->second->handles > 0) {
            return QVDFU_SUCCESS;
        }
        last = std::move(shared->second);
        // The connection leaves the map under the state lock, so a later open builds a fresh one.
        connections_.erase(shared);
    }
    // After a request that still runs on the device; the handle ends even when releasing the
    // interface fails: the device is closed either way.
    std::lock_guard requests(last->requestMutex);
    TransportError error = last->connection->close();
    last->connection.reset();
    // QVDFU_ERROR_DEVICE_GONE is not reported here: a device that has already gone counts as
    // closed.
    return error == TransportError::NoDevice ? QVDFU_SUCCESS : resultCode(error, DeviceRole::Open);
}

std::uint32_t Library::upload(const std::uint32_t* handle, std::uint8_t* buffer, std::uint32_t length,
                              std::uint16_t blockNumber) {
    // Arguments are checked before any lock is taken.
    if (handle == nullptr || buffer == nullptr || !isTransferLength(length)) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    return onDevice(handle,
                    [&](DfuInterface& dfu) { return dfu.upload(blockNumber, std::span(buffer, length)); });
}

std::uint32_t Library::dnload(const std::uint32_t* handle, const std::uint8_t* data, std::uint32_t length,
                              std::uint16_t blockNumber) {
    if (handle == nullptr || data == nullptr || !isTransferLength(length)) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    return onDevice(handle,
                    [&](DfuInterface& dfu) { return dfu.dnload(blockNumber, std::span(data, length)); });
}

std::uint32_t Library::getstatus(const std::uint32_t* handle, DfuStatus* status) {
    if (handle == nullptr || status == nullptr) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    // *status is written only if the request succeeds.
    return onDevice(handle, [&](DfuInterface& dfu) { return dfu.getstatus(*status); });
}

std::uint32_t Library::clrstatus(const std::uint32_t* handle) {
    if (handle == nullptr) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    return onDevice(handle, [](DfuInterface& dfu) { return dfu.clrstatus(); });
}

std::uint32_t Library::abort(const std::uint32_t* handle) {
    if (handle == nullptr) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    return onDevice(handle, [](DfuInterface& dfu) { return dfu.abort(); });
}

std::uint32_t Library::checkAttached(const std::uint32_t* handle) {
    if (handle == nullptr) {
        return QVDFU_ERROR_INVALID_ARGUMENT;
    }
    // Under the state lock a listed handle's connection stays open: close() takes it out first.
    std::lock_guard lock(stateMutex_);
    auto found = handles_.find(*handle);
    if (found == handles_.end()) {
        return QVDFU_ERROR_NOT_OPEN;
    }
    // Only the state lock is taken here, so this answers even while a transfer on the device holds
    // its request lock.
    return connections_.at(found->second)->connection->gone() ? QVDFU_ERROR_DEVICE_GONE : QVDFU_SUCCESS;
}

}  // namespace qv8dfu
