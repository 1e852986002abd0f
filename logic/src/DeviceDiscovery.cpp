// SPDX-License-Identifier: MIT
#include "logic/DeviceDiscovery.h"

#include <array>
#include <cstring>

#include "device/Loaders.h"
#include "logic/Reporting.h"
#include "platform/DeviceNotifications.h"
#include "uQV8DFU.h"

namespace logic {
namespace {

// The product string's buffer: the longest USB string descriptor (126 characters) fits.
constexpr std::size_t kProductBufferLength = 255;

}  // namespace

void DeviceDiscovery::registerForNotifications() {
    platform::DEV_BROADCAST_DEVICEINTERFACE_A filter;
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = platform::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = platform::kDfuDeviceInterfaceClass;
    // The registration lasts as long as the process; if it fails, the list is still filled at start
    // and the user can only miss later changes.
    platform::RegisterDeviceNotificationA(window_.windowHandle(), &filter,
                                          platform::DEVICE_NOTIFY_WINDOW_HANDLE);
}

void DeviceDiscovery::WMDeviceChange(std::uint32_t wParam, std::uint32_t lParam) {
    dfu::handleDeviceChange(wParam, lParam);
}

void DeviceDiscovery::WMDfuDevicesChanged() {
    if (holds_ > 0) {
        refreshPending_ = true;
        return;
    }
    RefreshDeviceList();
}

DeviceDiscovery::Hold::~Hold() {
    if (--list_.holds_ == 0 && list_.refreshPending_) {
        list_.refreshPending_ = false;
        list_.RefreshDeviceList();
    }
}

void DeviceDiscovery::RefreshDeviceList() {
    window_.clearDeviceRows();
    clearDeviceInformation(window_);

    const auto addRow = [this](std::uint32_t index, const dfu::DeviceDescriptor& descriptor) {
        // Zeroed for each device, so that a failed string read shows no product rather than the
        // previous device's; the text never reaches past the buffer, terminated or not.
        std::array<char, kProductBufferLength> product{};
        dfu::getStringDescriptor(index, descriptor.iProduct, product);
        window_.addDeviceRow(
            dfu::productWithVendorId(std::string(product.data(), strnlen(product.data(), product.size())),
                                     descriptor.idVendor),
            index);
    };
    if (const std::optional<dfu::Result> failure =
            device::listLoaders(device::FailedDescriptor::StopsTheListing, addRow, window_.windowHandle(),
                                WM_DFU_DEVICES_CHANGED)) {
        showMessages(window_, failedCallLines(*failure));
        return;
    }
    if (window_.deviceRowCount() == 0) {
        showMessages(window_, "No device connected.");
        return;
    }
    showMessages(window_, std::to_string(window_.deviceRowCount()) + " device(s) connected.");
    window_.selectDeviceRow(0);
    information_.ReadDeviceInfo();
}

}  // namespace logic
