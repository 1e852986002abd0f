// SPDX-License-Identifier: MIT
#include "device/Loaders.h"

#include "device/LoaderFacts.h"

namespace device {

std::optional<dfu::Result> listLoaders(FailedDescriptor rule, const LoaderFound& found, std::uintptr_t window,
                                       std::uint32_t message) {
    std::uint32_t count = 0;
    if (dfu::Result result = dfu::enumGetNbDevices(count, window, message); !result) {
        return result;
    }
    // The count is read as a signed number. For example, 0xFFFFFFFF becomes -1, and the loop does
    // not run.
    const auto deviceCount = static_cast<std::int32_t>(count);
    for (std::uint32_t index = 0; static_cast<std::int32_t>(index) < deviceCount; ++index) {
        dfu::DeviceDescriptorBytes bytes{};
        // Under LeavesTheDeviceOut, the index still advances and the next device is tried.
        if (dfu::Result result = dfu::getDeviceDescriptor(index, bytes); !result) {
            if (rule == FailedDescriptor::StopsTheListing) {
                return result;
            }
            continue;
        }
        const dfu::DeviceDescriptor descriptor = dfu::decode(bytes);
        // Devices with another product ID are skipped without a word. The indices stay the
        // library's, so the ones passed to found still open the right device.
        if (descriptor.idProduct == kDfuProductId) {
            // found runs before the next descriptor is read.
            found(index, descriptor);
        }
    }
    return std::nullopt;
}

}  // namespace device
