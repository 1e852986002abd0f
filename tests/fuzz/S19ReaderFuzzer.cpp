// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the S-record reader. The image is a heap object of exactly its own size, so
// AddressSanitizer stops any access outside it; a load must end in success with no fault shown, or in
// failure with exactly one fault whose message is not empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "srec/FaultReporter.h"
#include "srec/FlashImage.h"
#include "srec/S19Reader.h"

namespace {

class CountingFaults final : public srec::FaultReporter {
  public:
    void showFault(const std::string& message) override {
        if (message.empty()) {
            std::abort();
        }
        ++count;
    }
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = std::make_unique<srec::FlashImage>();
    CountingFaults faults;
    const bool loaded = srec::loadS19(*image, std::span(reinterpret_cast<const char*>(data), size), faults);
    if (faults.count != (loaded ? 0 : 1)) {
        std::abort();
    }
    return 0;
}
