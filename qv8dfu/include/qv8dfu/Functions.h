// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The one list of the library's C functions that return a result code: every layer that names them
// takes its ids and names from here (the C++ layer's dfu::Call, the simulated bus's call log and fault
// injection, the command line's request counts). The functions that only describe a code
// (QVDFU_GetErrorName, ...) ask no device and are not among them.
namespace qv8dfu {

// What a function works on.
enum class FunctionKind {
    DeviceList,  // the device list and its devices by index: counting, descriptors, port paths
    Handle,      // opening or closing a handle
    DfuRequest,  // a DFU class request on an open device: it reaches the device and costs its latency
    Watch,       // what the library has seen of an open device; asks the device nothing
};

// One line per function, in the order of uQV8DFU.h: its C name without "QVDFU_", and its kind.
#define QV8DFU_FUNCTIONS(FUNCTION)            \
    FUNCTION(EnumGetNbDevices, DeviceList)    \
    FUNCTION(HandleDeviceChange, DeviceList)  \
    FUNCTION(GetDeviceDescriptor, DeviceList) \
    FUNCTION(GetStringDescriptor, DeviceList) \
    FUNCTION(GetPortPath, DeviceList)         \
    FUNCTION(Open, Handle)                    \
    FUNCTION(Close, Handle)                   \
    FUNCTION(Upload, DfuRequest)              \
    FUNCTION(Dnload, DfuRequest)              \
    FUNCTION(Getstatus, DfuRequest)           \
    FUNCTION(Clrstatus, DfuRequest)           \
    FUNCTION(Abort, DfuRequest)               \
    FUNCTION(CheckAttached, Watch)

enum class Function : std::uint8_t {
#define QV8DFU_ENUMERATOR(name, kind) name,
    QV8DFU_FUNCTIONS(QV8DFU_ENUMERATOR)
#undef QV8DFU_ENUMERATOR
};

struct FunctionEntry {
    Function function;
    const char* name;  // the C name: "QVDFU_Getstatus"
    FunctionKind kind;
};

// Indexed by Function.
inline constexpr std::array kFunctions{
#define QV8DFU_ENTRY(name, kind) FunctionEntry{Function::name, "QVDFU_" #name, FunctionKind::kind},
    QV8DFU_FUNCTIONS(QV8DFU_ENTRY)
#undef QV8DFU_ENTRY
};

inline constexpr std::size_t kFunctionCount = kFunctions.size();

constexpr const FunctionEntry& entryOf(Function function) {
    return kFunctions[static_cast<std::size_t>(function)];
}

// The C name of the function: "QVDFU_Open", ...
constexpr const char* nameOf(Function function) {
    return entryOf(function).name;
}

constexpr FunctionKind kindOf(Function function) {
    return entryOf(function).kind;
}

// True for the five DFU class requests: the calls that reach a device and each cost its latency.
constexpr bool isDeviceRequest(Function function) {
    return kindOf(function) == FunctionKind::DfuRequest;
}

}  // namespace qv8dfu

#undef QV8DFU_FUNCTIONS
