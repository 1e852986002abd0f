#pragma once

#include "device/Connection.h"
#include "device/DeviceList.h"
#include "device/ProgramState.h"
#include "device/WindowPort.h"
#include "platform/Clock.h"
#include "srec/FlashImage.h"

namespace flash {

struct SectorPhase;

// Read: copies the ticked sectors of the selected device, one upload per block, into a flash image,
// and saves what was read as an S-record file that the user names.
class ReadOperation {
  public:
    ReadOperation(device::WindowPort& window, platform::Clock& clock, device::Connection& connection,
                  device::DeviceList& devices, const device::ProgramState& state)
        : window_(window), clock_(clock), connection_(connection), devices_(devices), state_(state) {}

    // Lets a file error of the save (srec::FileError) pass, after closing the device.
    void BtnReadClick();

  private:
    bool readSector(const SectorPhase& phase, srec::FlashImage& image);

    device::WindowPort& window_;
    platform::Clock& clock_;
    device::Connection& connection_;
    device::DeviceList& devices_;
    const device::ProgramState& state_;
};

}  // namespace flash
