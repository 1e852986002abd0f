// SPDX-License-Identifier: MIT
#include "Waiting.h"

#include <thread>

namespace win32test {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The condition is tested before the clock, so one that already holds returns true even with
    // zero patience. It is polled every 10 ms.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace win32test
