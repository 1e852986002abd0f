#include "flash/MainLogic.h"

namespace flash {

// Placeholder bodies while the logic is being written; the window links against this interface.
struct MainLogic::Parts {};

MainLogic::MainLogic(device::WindowPort&, platform::Clock&) : parts_(std::make_unique<Parts>()) {}
MainLogic::~MainLogic() = default;
void MainLogic::FormCreate() {}
void MainLogic::FormDestroy() {}
void MainLogic::WMDeviceChange(std::uint32_t, std::uint32_t) {}
void MainLogic::WMDfuDevicesChanged() {}
void MainLogic::LstBxDFUDevicesClick() {}
void MainLogic::BtnReadClick() {}
void MainLogic::BtnWriteClick() {}

}  // namespace flash
