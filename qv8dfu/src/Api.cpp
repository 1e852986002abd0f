// The C functions of uQV8DFU.h (the eleven, and QVDFU_GetPortPath). Each hands its arguments to the
// library's one state object.
#include "Library.h"
#include "uQV8DFU.h"

using qv8dfu::Library;

extern "C" {

uint32_t QVDFU_EnumGetNbDevices(uint32_t* count, uintptr_t window, uint32_t message) {
    return Library::instance().enumGetNbDevices(count, window, message);
}

uint32_t QVDFU_HandleDeviceChange(uint32_t /*wParam*/, uint32_t /*lParam*/) {
    // Arrival and removal alike: the library looks at the whole device list again.
    return Library::instance().handleDeviceChange();
}

uint32_t QVDFU_GetDeviceDescriptor(uint32_t index, uint8_t* descriptor) {
    return Library::instance().getDeviceDescriptor(index, descriptor);
}

uint32_t QVDFU_GetStringDescriptor(uint32_t index, uint32_t stringIndex, char* buffer,
                                   uint32_t bufferLength) {
    return Library::instance().getStringDescriptor(index, stringIndex, buffer, bufferLength);
}

uint32_t QVDFU_GetPortPath(uint32_t index, char* buffer, uint32_t bufferLength) {
    return Library::instance().getPortPath(index, buffer, bufferLength);
}

uint32_t QVDFU_Open(uint32_t index, uint32_t* handle) {
    return Library::instance().open(index, handle);
}

uint32_t QVDFU_Close(uint32_t* handle) {
    return Library::instance().close(handle);
}

uint32_t QVDFU_Upload(uint32_t* handle, uint8_t* buffer, uint32_t length, uint16_t blockNumber) {
    return Library::instance().upload(handle, buffer, length, blockNumber);
}

uint32_t QVDFU_Dnload(uint32_t* handle, const uint8_t* data, uint32_t length, uint16_t blockNumber) {
    return Library::instance().dnload(handle, data, length, blockNumber);
}

uint32_t QVDFU_Getstatus(uint32_t* handle, DfuStatus* status) {
    return Library::instance().getstatus(handle, status);
}

uint32_t QVDFU_Clrstatus(uint32_t* handle) {
    return Library::instance().clrstatus(handle);
}

uint32_t QVDFU_Abort(uint32_t* handle) {
    return Library::instance().abort(handle);
}

uint32_t QVDFU_CheckAttached(uint32_t* handle) {
    return Library::instance().checkAttached(handle);
}

}  // extern "C"
