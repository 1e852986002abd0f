// SPDX-License-Identifier: MIT
#include "CallRecorder.h"

#include <optional>
#include <utility>

#include "BusState.h"

namespace qv8dfu::sim {
namespace {

// Runs one call through the bus: an injected fault replaces it; otherwise forward runs it on the library
// and may add what it moved to the record. injectedStatus receives the status of an injected
// QVDFU_Getstatus.
template <typename Forward>
std::uint32_t recorded(BusState& bus, CallRecord record, DfuStatus* injectedStatus, Forward forward) {
    // The bus's faults are asked first: when one fires, forward never runs, so the library and the
    // device see nothing of the call, and the injected result stands as the call's result.
    std::optional<Interception> interception = bus.intercept(record.function);
    // Asked once, so the pointer handed to forward and the decision to log the record below always
    // agree for this call.
    bool recording = bus.recording();
    if (interception) {
        record.result = interception->result;
        // A fault's status reaches the caller only when the fault carries one and a status pointer
        // was passed; only getstatus passes one, so any other call drops it.
        if (interception->status && injectedStatus != nullptr) {
            *injectedStatus = *interception->status;
        }
    } else {
        // forward gets the record only while the log is on, so it can add the bytes that the call
        // moved; with the log off it gets nullptr and copies nothing.
        record.result = forward(recording ? &record : nullptr);
    }
    // Taken before the move below, after which record may no longer be read.
    std::uint32_t result = record.result;
    if (recording) {
        bus.record(std::move(record));
    }
    return result;
}

}  // namespace

// window and message go to the library unchanged; the record holds only the function, as for
// handleDeviceChange.
std::uint32_t CallRecorder::enumGetNbDevices(std::uint32_t* count, std::uintptr_t window,
                                             std::uint32_t message) {
    return recorded(bus_, {.function = ApiFunction::EnumGetNbDevices}, nullptr,
                    [&](CallRecord*) { return library_.enumGetNbDevices(count, window, message); });
}

std::uint32_t CallRecorder::handleDeviceChange() {
    return recorded(bus_, {.function = ApiFunction::HandleDeviceChange}, nullptr,
                    [&](CallRecord*) { return library_.handleDeviceChange(); });
}

std::uint32_t CallRecorder::getDeviceDescriptor(std::uint32_t index, std::uint8_t* descriptor) {
    // The device index goes in the record, so the log tells which device each descriptor call was
    // about.
    return recorded(bus_, {.function = ApiFunction::GetDeviceDescriptor, .index = index}, nullptr,
                    [&](CallRecord*) { return library_.getDeviceDescriptor(index, descriptor); });
}

std::uint32_t CallRecorder::getStringDescriptor(std::uint32_t index, std::uint32_t stringIndex, char* buffer,
                                                std::uint32_t bufferLength) {
    return recorded(
        bus_, {.function = ApiFunction::GetStringDescriptor, .index = index}, nullptr,
        [&](CallRecord*) { return library_.getStringDescriptor(index, stringIndex, buffer, bufferLength); });
}

std::uint32_t CallRecorder::getPortPath(std::uint32_t index, char* buffer, std::uint32_t bufferLength) {
    return recorded(bus_, {.function = ApiFunction::GetPortPath, .index = index}, nullptr,
                    [&](CallRecord*) { return library_.getPortPath(index, buffer, bufferLength); });
}

std::uint32_t CallRecorder::open(std::uint32_t index, std::uint32_t* handle) {
    return recorded(bus_, {.function = ApiFunction::Open, .index = index}, nullptr,
                    [&](CallRecord*) { return library_.open(index, handle); });
}

std::uint32_t CallRecorder::close(const std::uint32_t* handle) {
    return recorded(bus_, {.function = ApiFunction::Close}, nullptr,
                    [&](CallRecord*) { return library_.close(handle); });
}

std::uint32_t CallRecorder::upload(const std::uint32_t* handle, std::uint8_t* buffer, std::uint32_t length,
                                   std::uint16_t blockNumber) {
    // Length and block number are in the record before the call runs, so an upload replaced by a
    // fault is still logged with them, but with no data.
    CallRecord record{.function = ApiFunction::Upload, .length = length, .blockNumber = blockNumber};
    return recorded(bus_, std::move(record), nullptr, [&](CallRecord* log) {
        std::uint32_t result = library_.upload(handle, buffer, length, blockNumber);
        // The bytes received, once there are some.
        if (result == QVDFU_SUCCESS && log != nullptr) {
            // All length requested bytes are copied from buffer, e.g. an 8-byte upload that
            // succeeds logs 8 bytes.
            log->data.assign(buffer, buffer + length);
        }
        return result;
    });
}

std::uint32_t CallRecorder::dnload(const std::uint32_t* handle, const std::uint8_t* data,
                                   std::uint32_t length, std::uint16_t blockNumber) {
    CallRecord record{.function = ApiFunction::Dnload, .length = length, .blockNumber = blockNumber};
    return recorded(bus_, std::move(record), nullptr, [&](CallRecord* log) {
        std::uint32_t result = library_.dnload(handle, data, length, blockNumber);
        // The bytes sent, whenever the arguments let the library send them.
        if (log != nullptr && result != QVDFU_ERROR_INVALID_ARGUMENT) {
            // Unlike upload, a download that fails for any other reason, such as a failed
            // transfer, still logs its bytes.
            log->data.assign(data, data + length);
        }
        return result;
    });
}

std::uint32_t CallRecorder::getstatus(const std::uint32_t* handle, DfuStatus* status) {
    // The caller's status pointer also serves as injectedStatus: an injected getstatus that
    // carries a status fills it without the library, and one that carries none leaves it
    // untouched.
    return recorded(bus_, {.function = ApiFunction::Getstatus}, status,
                    [&](CallRecord*) { return library_.getstatus(handle, status); });
}

std::uint32_t CallRecorder::clrstatus(const std::uint32_t* handle) {
    return recorded(bus_, {.function = ApiFunction::Clrstatus}, nullptr,
                    [&](CallRecord*) { return library_.clrstatus(handle); });
}

std::uint32_t CallRecorder::abort(const std::uint32_t* handle) {
    return recorded(bus_, {.function = ApiFunction::Abort}, nullptr,
                    [&](CallRecord*) { return library_.abort(handle); });
}

// Like every other call here, it can be replaced by an injected result before the library is
// asked.
std::uint32_t CallRecorder::checkAttached(const std::uint32_t* handle) {
    return recorded(bus_, {.function = ApiFunction::CheckAttached}, nullptr,
                    [&](CallRecord*) { return library_.checkAttached(handle); });
}

}  // namespace qv8dfu::sim
