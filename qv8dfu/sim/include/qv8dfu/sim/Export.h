// SPDX-License-Identifier: MIT
#pragma once

// Marks the classes and functions of the simulator's control interface that libqv8dfu-sim exports; the
// rest of that library is hidden.
#if defined(__GNUC__)
#define QV8DFU_SIM_API __attribute__((visibility("default")))
#else
#define QV8DFU_SIM_API
#endif
