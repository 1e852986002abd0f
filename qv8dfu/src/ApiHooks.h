#pragma once

#include <cstdint>
#include <optional>

#include "qv8dfu/sim/SimulatedBus.h"
#include "uQV8DFU.h"

namespace qv8dfu {

// What a hook makes of a library call instead of running it: this result, and for QVDFU_Getstatus a
// status to report.
struct Interception {
    std::uint32_t result = QVDFU_SUCCESS;
    std::optional<DfuStatus> status;
};

// The simulated bus's view into the C functions: its call log and the faults that it injects at the
// level of a whole call. Real transports have none; the library then skips both.
class ApiHooks {
  public:
    // Asked at the start of every call: nothing to run the call, or what to return instead.
    virtual std::optional<Interception> intercept(sim::ApiFunction function) = 0;
    // Whether record() wants the calls (building a record costs time).
    virtual bool recording() const = 0;
    // Told at the end of every call, with its result.
    virtual void record(sim::CallRecord record) = 0;

  protected:
    ~ApiHooks() = default;
};

}  // namespace qv8dfu
