// SPDX-License-Identifier: MIT
#pragma once

// The umockdev testbed needs its preload library in the process from the start (it intercepts the C
// library's file and ioctl calls). A test program calls this first thing in main(): when the preload is
// not there yet, it re-executes the program with it and never returns; otherwise it returns.
namespace vondrel::usbemu {

void reexecWithUmockdevPreload(char** argv);

}  // namespace vondrel::usbemu
