// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "dfu/Calls.h"
#include "dfu/Device.h"

namespace device {

// What a listing does with a device whose descriptor cannot be read (gone since the count, or not
// answering): the window stops its list there and shows the failed call; the command line, which lists
// boards for scripts and stations, leaves that device out and lists the others.
enum class FailedDescriptor { StopsTheListing, LeavesTheDeviceOut };

// Called for each loader that a listing finds, as it finds it, with its device index and descriptor: the
// face reads what it shows of the device before the listing goes on to the next one.
using LoaderFound = std::function<void(std::uint32_t deviceIndex, const dfu::DeviceDescriptor& descriptor)>;

// Lists the DFU loaders (USB product ID DF11h) in the library's order; other DFU devices are passed
// over. The library's count is taken as the signed number it is (none for a count of 0 or less). A
// window and message, when given, are told from now on when the set of devices changes. Returns the
// failed call that ended the listing, if one did: the count, or under StopsTheListing a descriptor.
std::optional<dfu::Result> listLoaders(FailedDescriptor rule, const LoaderFound& found,
                                       std::uintptr_t window = 0, std::uint32_t message = 0);

}  // namespace device
