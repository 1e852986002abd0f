// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/DeviceSession.h"
#include "device/Sectors.h"

namespace device {

// What a board says of itself: the product and version strings that its DeviceInfoBlock points at, and
// its flash size, from which its sectors follow. A read that failed part way holds what it read before.
// Strings are the bytes the device sent, one character each, up to the first zero byte.
struct DeviceInformation {
    std::optional<std::string> product;
    std::optional<std::string> version;
    std::optional<unsigned> reportedFlashKb;  // as the board reports it, in or out of range

    bool complete() const { return reportedFlashKb.has_value(); }
    // Whether the reported size is out of range, so that the default size is taken instead.
    bool flashSizeDefaulted() const;
    // The size the program works with: the reported one, or the default for one out of range.
    unsigned flashKb() const;
    SectorMap sectors() const { return sectorMapFor(flashKb()); }
};

// Reads the DeviceInfoBlock and the two strings from the open device, which must be in dfuIDLE. A
// failed upload has been told and has closed the device; the result then holds what was read before.
DeviceInformation ReadDeviceInfo(DeviceSession& session);

}  // namespace device
