// SPDX-License-Identifier: MIT
#include "Preload.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vondrel::usbemu {
namespace {

constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The file of the AddressSanitizer runtime that this program runs with, or "" when there is none.
std::string addressSanitizerRuntime() {
    if (!kAddressSanitizer) {
        return {};
    }
    void* symbol = dlsym(RTLD_DEFAULT, "__asan_init");
    Dl_info info{};
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return info.dli_fname;
}

}  // namespace

void reexecWithUmockdevPreload(char** argv) {
    const char* current = std::getenv("LD_PRELOAD");
    const std::string preload = current != nullptr ? current : "";
    if (preload.find(kPreloadLibrary) != std::string::npos) {
        return;
    }
    // AddressSanitizer insists on being the first library of the process; putting the umockdev preload
    // in front of it would make it abort at start ("ASan runtime does not come first"), so its runtime
    // goes first and the preload second.
    std::string list;
    if (const std::string asan = addressSanitizerRuntime(); !asan.empty()) {
        list = asan + ":";
    }
    list += kPreloadLibrary;
    if (!preload.empty()) {
        list += ":" + preload;
    }
    setenv("LD_PRELOAD", list.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("cannot re-execute the test program with the umockdev preload library");
    std::exit(EXIT_FAILURE);
}

}  // namespace vondrel::usbemu
