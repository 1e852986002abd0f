// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "qv8dfu/Functions.h"
#include "qv8dfu/sim/Export.h"
#include "uQV8DFU.h"

// The simulated loader and the simulated bus it sits on: what libqv8dfu talks to when the environment
// variable QV8DFU_SIMULATOR is set, or after activate(). Tests and demonstrations use this interface to
// attach and detach devices, inject faults and read the log of library calls; the program itself never
// does.
namespace qv8dfu::sim {

// The library's functions, for the call log and fault injection: the library's own list.
using ApiFunction = qv8dfu::Function;

// The name of the library function, e.g. "QVDFU_Getstatus".
constexpr const char* functionName(ApiFunction function) {
    return qv8dfu::nameOf(function);
}

// True for the five DFU class requests: the calls that reach a device and each cost its latency.
using qv8dfu::isDeviceRequest;

// One simulated device as it is plugged in.
struct DeviceSpec {
    std::string product = "Vondrel Demo Board";  // product string (iProduct) and in device memory
    std::string version = "Loader V1.0";         // version string, in device memory
    unsigned flashKb = 16;                       // the DeviceInfoBlock's flash size byte (0 to 255 accepted)
    std::uint16_t vendorId = 0x7A0D;
    std::uint16_t productId = 0xDF11;
    // Bytes written into the device memory after the default firmware image has been laid out (which
    // holds the DeviceInfoBlock at 0xEFF3 and the two strings it points at): fixtures with other
    // blocks, strings or contents.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> memoryPatches{};
    // The bwPollTimeout that the device reports while it erases a sector and while it programs a block.
    std::uint32_t erasePollTimeoutMs = 0;
    std::uint32_t programPollTimeoutMs = 0;
    // False for a USB device of another kind (a memory stick, a mouse): its configuration has a
    // mass-storage interface and no DFU interface, so the library neither lists nor watches it.
    bool dfuInterface = true;
};

// Identifies an attached device for as long as it stays attached.
using DeviceId = std::uint32_t;

// One library call as the log records it. Fields that the function does not take are 0 or empty.
struct CallRecord {
    ApiFunction function;
    std::uint32_t index = 0;           // device index (descriptors, GetPortPath, Open)
    std::uint32_t length = 0;          // Upload, Dnload
    std::uint16_t blockNumber = 0;     // Upload, Dnload
    std::vector<std::uint8_t> data{};  // Dnload: the bytes sent; Upload: the bytes received
    std::uint32_t result = 0;          // what the function returned

    // True for a call of function with this block number.
    bool is(ApiFunction f, std::uint16_t block) const { return function == f && blockNumber == block; }
};

class BusState;

class QV8DFU_SIM_API SimulatedBus {
  public:
    // Makes the simulated bus the library's transport, with no device attached, a clear log, no fault,
    // no latency and the steady clock. Returns the bus. Call it before any other library call of a test.
    static SimulatedBus& activate();

    // Plugs a device in (after every device already attached, so it gets the next device index) and
    // reports the change to the device notifications, as a real plug-in would.
    DeviceId attach(const DeviceSpec& spec = {});
    // Unplugs the device: an open handle to it fails with QVDFU_ERROR_DEVICE_GONE from now on.
    void detach(DeviceId device);
    std::vector<DeviceId> attached() const;

    // The clock that the latency model and the devices' busy times run on.
    void setClock(platform::Clock& clock);
    // Every request to a device takes this long; each one is scheduled from the deadline of the previous
    // request to the same device, so that sleeping errors do not add up over thousands of requests.
    // Devices answer in parallel, as boards on ports of their own do.
    // Time that a request's latency takes on a platform::VirtualClock is advanced, not slept: it does not
    // appear among the clock's recorded sleeps, which are the program's own.
    void setLatency(std::chrono::microseconds latency);

    // Device memory (all 64 KB), as the device would upload it.
    std::vector<std::uint8_t> memory(DeviceId device, std::uint16_t address, std::size_t length) const;
    // Writes device memory directly, bypassing the flash rules: a fixture, not a download.
    void poke(DeviceId device, std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    // The device's DFU state and status as its next DFU_GETSTATUS would report them.
    DfuStatus status(DeviceId device) const;
    // Puts the device into a DFU state with a status, as if earlier traffic had left it there.
    void setState(DeviceId device, std::uint8_t bState, std::uint8_t bStatus = DFU_STATUS_OK);
    // How many erase requests the device has carried out.
    unsigned eraseCount(DeviceId device) const;

    // Fault injection. n counts calls of that function from the moment of the call, from 1.
    // The nth call of the function returns the code and does nothing else.
    void failCall(ApiFunction function, unsigned n, std::uint32_t code);
    // The nth QVDFU_Getstatus succeeds but reports this status instead of the device's own (the device's
    // state does not change).
    void reportStatus(unsigned n, const DfuStatus& status);
    // The device stalls its nth DFU request (any class request), which then fails with QVDFU_ERROR_STALL;
    // the device enters dfuERROR with errSTALLEDPKT, as after any stalled request.
    void stallRequest(DeviceId device, unsigned n);
    // The device is unplugged right after it has answered n further requests (n = 0: at once).
    void vanishAfter(DeviceId device, unsigned n);
    // The next download that programs this address stores the byte with its lowest bit flipped, and the
    // device still reports success: a fault that only reading the flash back reveals.
    void corruptProgrammedByte(DeviceId device, std::uint16_t address);

    // Every library call since activate() or clearLog(), in order.
    std::vector<CallRecord> callLog() const;
    void clearLog();
    // Logging is on after activate(); long benchmarks turn it off so that the log does not grow.
    void setCallLogEnabled(bool enabled);

    // The functions above throw std::invalid_argument for a device that is not attached, and for a count
    // n of 0 where a call is counted from 1.

  private:
    SimulatedBus();

    BusState& state_;  // the process's one simulated bus, which the library may also run on by itself
};

// The DeviceInfoBlock as the default firmware image lays it out for a spec.
inline constexpr std::uint16_t kDeviceInfoBlockAddress = 0xEFF3;

}  // namespace qv8dfu::sim
