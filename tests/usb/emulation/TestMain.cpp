// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "Preload.h"

// The main() of every test program that runs on the emulated USB bus: the umockdev preload library
// must be in the process before GoogleTest (or libusb) starts.
int main(int argc, char** argv) {
    vondrel::usbemu::reexecWithUmockdevPreload(argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
