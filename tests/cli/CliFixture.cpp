// SPDX-License-Identifier: MIT
#include "CliFixture.h"

#include "srec/S19Writer.h"

namespace clitest {

// The image starts as the device's current memory. Two 256-byte blocks at 0xC000 and 0xE000 are
// then overwritten with offset*7+1, truncated to a byte (offset 37 gives 260, stored as 4), so
// that a download changes the device.
srec::FlashImage CliTest::firmwareImage(qv8dfu::sim::DeviceId device) const {
    srec::FlashImage image;
    std::vector<std::uint8_t> now = bus.memory(device, 0, image.size());
    std::copy(now.begin(), now.end(), image.begin());
    for (std::uint32_t first : {0xC000u, 0xE000u}) {
        for (std::uint32_t offset = 0; offset < 0x100; ++offset) {
            image[first + offset] = static_cast<std::uint8_t>(offset * 7 + 1);
        }
    }
    return image;
}

std::string CliTest::firmwareFile(qv8dfu::sim::DeviceId device, const std::string& name) {
    std::string path = folder.file(name);
    // 0x3000 bytes from 0xC000 reach up to 0xEFFF, covering both blocks as 384 records of 32
    // bytes.
    srec::WriteS19File(firmwareImage(device), path, 0xC000, 0x3000);
    return path;
}

std::string CliTest::recordsFile(const std::string& name, const std::string& records) {
    std::string path = folder.file(name);
    // The caller gives only the records; the S9 end record and its line end are added here.
    support::writeFile(path, records + "S9030000FC\r\n");
    return path;
}

// Counts the download calls in the bus's call log.
std::size_t CliTest::downloadCount() const {
    std::size_t count = 0;
    for (const qv8dfu::sim::CallRecord& call : bus.callLog()) {
        count += call.function == qv8dfu::sim::ApiFunction::Dnload ? 1 : 0;
    }
    return count;
}

}  // namespace clitest
