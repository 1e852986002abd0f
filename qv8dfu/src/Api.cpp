// SPDX-License-Identifier: MIT
// The C functions of uQV8DFU.h that return a result code (qv8dfu/Functions.h lists them). Each hands its
// arguments to what stands in front of the library: the library itself, or its transport's decorator. No
// exception leaves a C function: it becomes a result code.
#include <new>

#include "Library.h"
#include "uQV8DFU.h"

namespace {

template <typename Call>
uint32_t dispatch(Call call) {
    try {
        qv8dfu::DeviceApi* api = qv8dfu::Library::instance().front();
        return api != nullptr ? call(*api) : QVDFU_ERROR_NOT_AVAILABLE;
    } catch (const std::bad_alloc&) {
        return QVDFU_ERROR_NO_MEMORY;
    } catch (...) {
        return QVDFU_ERROR_OTHER;
    }
}

}  // namespace

extern "C" {

uint32_t QVDFU_EnumGetNbDevices(uint32_t* count, uintptr_t window, uint32_t message) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.enumGetNbDevices(count, window, message); });
}

uint32_t QVDFU_HandleDeviceChange(uint32_t /*wParam*/, uint32_t /*lParam*/) {
    // Arrival and removal alike: the library looks at the whole device list again.
    return dispatch([](qv8dfu::DeviceApi& api) { return api.handleDeviceChange(); });
}

uint32_t QVDFU_GetDeviceDescriptor(uint32_t index, uint8_t* descriptor) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.getDeviceDescriptor(index, descriptor); });
}

uint32_t QVDFU_GetStringDescriptor(uint32_t index, uint32_t stringIndex, char* buffer,
                                   uint32_t bufferLength) {
    return dispatch([&](qv8dfu::DeviceApi& api) {
        return api.getStringDescriptor(index, stringIndex, buffer, bufferLength);
    });
}

uint32_t QVDFU_GetPortPath(uint32_t index, char* buffer, uint32_t bufferLength) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.getPortPath(index, buffer, bufferLength); });
}

uint32_t QVDFU_Open(uint32_t index, uint32_t* handle) {
    // A failed open leaves 0 in *handle, whatever made it fail.
    if (handle != nullptr) {
        *handle = 0;
    }
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.open(index, handle); });
}

uint32_t QVDFU_Close(uint32_t* handle) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.close(handle); });
}

uint32_t QVDFU_Upload(uint32_t* handle, uint8_t* buffer, uint32_t length, uint16_t blockNumber) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.upload(handle, buffer, length, blockNumber); });
}

uint32_t QVDFU_Dnload(uint32_t* handle, const uint8_t* data, uint32_t length, uint16_t blockNumber) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.dnload(handle, data, length, blockNumber); });
}

uint32_t QVDFU_Getstatus(uint32_t* handle, DfuStatus* status) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.getstatus(handle, status); });
}

uint32_t QVDFU_Clrstatus(uint32_t* handle) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.clrstatus(handle); });
}

uint32_t QVDFU_Abort(uint32_t* handle) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.abort(handle); });
}

uint32_t QVDFU_CheckAttached(uint32_t* handle) {
    return dispatch([&](qv8dfu::DeviceApi& api) { return api.checkAttached(handle); });
}

}  // extern "C"
