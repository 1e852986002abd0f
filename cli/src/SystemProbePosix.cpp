// SPDX-License-Identifier: MIT
// The facts doctor looks at on Linux. The one place of the command line that asks libusb itself: about
// the USB stack and the device nodes, which the device library does not expose.
#include <libusb.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "BoardList.h"
#include "Doctor.h"
#include "device/LoaderFacts.h"

namespace cli {
namespace {

// Where udev reads rules: an installation into /usr/local works as well as the packages.
constexpr std::array kUdevRuleFolders{"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d",
                                      "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
// systemd-logind names the user of the local seat here.
constexpr const char* kSeatFile = "/run/systemd/seats/seat0";

struct ContextDeleter {
    void operator()(libusb_context* context) const { libusb_exit(context); }
};
using Context = std::unique_ptr<libusb_context, ContextDeleter>;

struct DeviceListDeleter {
    void operator()(libusb_device** list) const { libusb_free_device_list(list, 1); }
};

std::string portPathOf(libusb_device* device) {
    std::array<std::uint8_t, 8> ports{};
    int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    std::string path = std::to_string(libusb_get_bus_number(device));
    for (int tier = 0; tier < depth; ++tier) {
        path += (tier == 0 ? '-' : '.') + std::to_string(ports.at(static_cast<std::size_t>(tier)));
    }
    return path;
}

// The device nodes of the attached loaders, by port path.
std::map<std::string, std::string> loaderNodes(libusb_context* context) {
    std::map<std::string, std::string> nodes;
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        return nodes;
    }
    std::unique_ptr<libusb_device*, DeviceListDeleter> owned(list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0 ||
            descriptor.idProduct != device::kDfuProductId) {
            continue;
        }
        char node[sizeof "/dev/bus/usb/255/255"];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(list[i]),
                      libusb_get_device_address(list[i]));
        nodes[portPathOf(list[i])] = node;
    }
    return nodes;
}

std::vector<std::string> rulesIn(const auto& folders) {
    std::vector<std::string> found;
    for (const auto& folder : folders) {
        std::filesystem::path rule = std::filesystem::path(folder) / kUdevRuleName;
        std::error_code error;
        if (std::filesystem::exists(rule, error)) {
            found.push_back(rule.string());
        }
    }
    return found;
}

// The rule as an installation into another prefix (/opt/vondrel) leaves it beside the program, where
// udev does not read it; nothing when that folder is one that udev reads.
std::vector<std::string> ruleBesideProgram() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const std::filesystem::path folder = program.parent_path().parent_path() / "lib/udev/rules.d";
    for (const char* read : kUdevRuleFolders) {
        if (std::filesystem::equivalent(folder, read, error)) {
            return {};
        }
    }
    return rulesIn(std::array{folder});
}

bool userAtSeat() {
    std::ifstream seat(kSeatFile);
    std::string line;
    while (std::getline(seat, line)) {
        if (line == "ACTIVE_UID=" + std::to_string(getuid())) {
            return true;
        }
    }
    return false;
}

class RealSystemProbe final : public SystemProbe {
  public:
    SystemFacts gather() override {
        SystemFacts facts;
        libusb_context* raw = nullptr;
        int started = libusb_init(&raw);
        Context context(started == 0 ? raw : nullptr);
        std::map<std::string, std::string> nodes;
        if (started == 0) {
            const libusb_version* version = libusb_get_version();
            std::ostringstream detail;
            detail << "libusb " << version->major << '.' << version->minor << '.' << version->micro
                   << " started";
            facts.usb = {true, detail.str(), libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0};
            nodes = loaderNodes(context.get());
        } else {
            facts.usb = {false, libusb_error_name(started), false};
        }
        facts.rulesWhereUdevReads = rulesIn(kUdevRuleFolders);
        facts.rulesElsewhere = ruleBesideProgram();
        bool atSeat = userAtSeat();
        facts.loaders = openEachBoard(listBoards().boards);
        for (SystemFacts::Loader& loader : facts.loaders) {
            auto node = nodes.find(loader.board);
            loader.node = node != nodes.end() ? node->second : std::string();
            loader.mayOpen = loader.node.empty() || access(loader.node.c_str(), R_OK | W_OK) == 0;
            loader.userAtSeat = atSeat;
        }
        return facts;
    }
};

}  // namespace

SystemProbe& systemProbe() {
    static RealSystemProbe probe;
    return probe;
}

}  // namespace cli
