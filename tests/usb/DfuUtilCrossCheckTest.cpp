// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "EmulatedLoader.h"
#include "UsbTestbed.h"

// An independent DFU host, Debian's dfu-util, run against the simulated loader on the emulated USB bus:
// it must find the loader's DFU interface in its descriptors and read its DFU status, which shows that
// both follow USB DFU 1.0 and not merely what our own library expects.
namespace {

using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

struct ChildResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs a program found on PATH with exactly this environment and collects what it prints.
ChildResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::array<int, 2> pipeEnds{};
    if (pipe(pipeEnds.data()) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    ChildResult result;
    std::array<char, 4096> buffer{};
    for (ssize_t n = 0; (n = read(pipeEnds[0], buffer.data(), buffer.size())) > 0;) {
        result.output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    if (spawned != 0) {
        result.output = "cannot start " + arguments[0];
        return result;
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class DfuUtilCrossCheck : public testing::Test {
  protected:
    void SetUp() override {
        qv8dfu::sim::DeviceSpec spec;
        spec.vendorId = 0x7A0D;
        loader = std::make_unique<EmulatedLoader>(spec);
        testbed.plug(*loader, 1, 5);
    }

    // dfu-util under the same testbed: the umockdev preload alone (never a sanitizer runtime of this
    // test program, which dfu-util was not built with) and the testbed's folder.
    ChildResult dfuUtil(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "dfu-util");
        const char* path = std::getenv("PATH");
        return run(arguments, {"LD_PRELOAD=libumockdev-preload.so.0", "UMOCKDEV_DIR=" + testbed.rootDir(),
                               std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")});
    }

    UsbTestbed testbed;
    std::unique_ptr<EmulatedLoader> loader;
};

TEST_F(DfuUtilCrossCheck, ListsTheLoadersDfuInterface) {
    const ChildResult listed = dfuUtil({"-l"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_NE(
        listed.output.find("Found DFU: [7a0d:df11] ver=0100, devnum=5, cfg=1, intf=0, path=\"1-5\", alt=0"),
        std::string::npos)
        << listed.output;
}

TEST_F(DfuUtilCrossCheck, ReadsTheLoadersDfuStatusAndFunctionalDescriptor) {
    // dfu-util reads the status before any transfer. An upload is the only way to make it do so without
    // changing the device; it reads nothing but RAM here, and its own transfer size (at least the
    // control endpoint's 64 bytes) is more than the loader's 8, so the upload itself is refused.
    const std::filesystem::path unused = std::filesystem::path(testbed.rootDir()) / "upload.bin";
    const ChildResult status = dfuUtil({"-d", "0483:df11", "-a", "0", "-U", unused.string(), "-Z", "8"});
    EXPECT_NE(status.output.find("DFU state(2) = dfuIDLE, status(0) = No error condition is present"),
              std::string::npos)
        << status.output;
    EXPECT_NE(status.output.find("DFU mode device DFU version 0100"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("Device returned transfer size 8"), std::string::npos) << status.output;
}

}  // namespace
