#include "device/FlashLayout.h"

namespace device {

std::optional<Sector2Range> sector2For(unsigned flashKb) {
    // The lowest 8 KB of the top of memory are sector 1 and the loader; below 10 KB no sector 2 is
    // offered.
    if (flashKb < 10) {
        return std::nullopt;
    }
    auto size = static_cast<std::uint16_t>(flashKb * 1024 - 8192);
    return Sector2Range{static_cast<std::uint16_t>(kSector1Start - size), size};
}

}  // namespace device
