// SPDX-License-Identifier: MIT
// vondrel-cli station as a production line runs it: the program in a process of its own, boards plugged
// into the emulated USB bus while it runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <list>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "EmulatedLoader.h"
#include "UsbTestbed.h"
#include "srec/S19Writer.h"
#include "support/Files.h"

namespace {

using cliprogram::ChildProcess;
using cliprogram::ChildStart;
using cliprogram::describeStatus;
using Json = nlohmann::json;
using vondrel::usbemu::EmulatedLoader;
using vondrel::usbemu::UsbTestbed;

constexpr std::uint16_t kFirst = 0xC000;
constexpr std::uint16_t kLength = 0x3000;

bool exitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// A matcher for the JSON line of an event of this kind that satisfies `also`.
std::function<bool(const std::string&)> event(
    const std::string& kind, std::function<bool(const Json&)> also = [](const Json&) { return true; }) {
    return [kind, also](const std::string& line) {
        const Json parsed = Json::parse(line, nullptr, false);
        return parsed.is_object() && parsed.value("event", "") == kind && also(parsed);
    };
}

std::function<bool(const std::string&)> stationState(const std::string& state) {
    return event("station", [state](const Json& station) { return station["state"] == state; });
}

class StationProgram : public testing::Test {
  protected:
    // A loader plugged into the next port of bus 1.
    EmulatedLoader& plug(const qv8dfu::sim::DeviceSpec& spec = {}) {
        EmulatedLoader& loader = loaders_.emplace_back(spec);
        testbed.plug(loader, 1, nextAddress_++);
        return loader;
    }

    // vondrel-cli --json station with the firmware and these options, on the emulated bus.
    ChildStart station(const std::vector<std::string>& options) const {
        std::vector<std::string> arguments{VONDREL_CLI, "--json", "station", firmware};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return ChildStart{arguments, {"UMOCKDEV_DIR=" + testbed.rootDir()}, {}, std::nullopt, std::nullopt};
    }

    // The firmware of a board as it comes, with a pattern over the first bytes of both sectors.
    std::string makeFirmware() const {
        EmulatedLoader model;
        srec::FlashImage image;
        const std::vector<std::uint8_t> now = model.loader().memory(0, image.size());
        std::copy(now.begin(), now.end(), image.begin());
        for (std::uint32_t offset = 0; offset < 0x100; ++offset) {
            image[kFirst + offset] = static_cast<std::uint8_t>(offset ^ 0x5A);
            image[0xE000 + offset] = static_cast<std::uint8_t>(offset * 3);
        }
        const std::string file = folder.file("firmware.s19");
        srec::WriteS19File(image, file, kFirst, kLength);
        return file;
    }

    UsbTestbed testbed;
    support::TemporaryFolder folder;
    const std::string firmware = makeFirmware();

  private:
    std::list<EmulatedLoader> loaders_;
    std::uint8_t nextAddress_ = 2;
};

TEST_F(StationProgram, WritesABoardPluggedInWhileItRuns) {
    ChildProcess child(station({"--count", "1"}));
    ASSERT_TRUE(child.waitForOutputLine(stationState("started")));
    EmulatedLoader& board = plug();
    const int status = child.wait();
    ASSERT_TRUE(exitedWith(status, 0)) << describeStatus(status) << "\n" << child.errorText();
    EXPECT_GT(board.loader().eraseCount(), 0u);
}

}  // namespace
