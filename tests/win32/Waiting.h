// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>

namespace win32test {

// How long a test waits for the window to reach a state before it gives up: far longer than any of
// these steps takes, so that only a state that never comes ends the wait.
inline constexpr std::chrono::milliseconds kPatience{30000};

// Polls `condition` until it holds; false when it still does not after `patience`.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = kPatience);

}  // namespace win32test
