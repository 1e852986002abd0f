// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include <algorithm>

#include "Waiting.h"

namespace win32test {

// The window is destroyed first, then every board that is still attached is detached.
void WindowTest::TearDown() {
    window.reset();
    for (const qv8dfu::sim::DeviceId device : bus.attached()) {
        bus.detach(device);
    }
}

bool WindowTest::showsSoon(win32::ControlId id, const std::wstring& expected) const {
    // Uses the default patience, kPatience.
    return waitUntil([&] { return text(id) == expected; });
}

// Indexes come in log order, and repeated opens of one device are all kept.
std::vector<std::uint32_t> WindowTest::openedIndexes() const {
    std::vector<std::uint32_t> indexes;
    for (const qv8dfu::sim::CallRecord& call : bus.callLog()) {
        if (call.function == qv8dfu::sim::ApiFunction::Open) {
            indexes.push_back(call.index);
        }
    }
    return indexes;
}

std::size_t WindowTest::callCount(qv8dfu::sim::ApiFunction function) const {
    const auto log = bus.callLog();
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(),
                      [&](const qv8dfu::sim::CallRecord& call) { return call.function == function; }));
}

std::filesystem::path WindowTest::file(const std::string& utf8Name) const {
    // The bytes are taken as char8_t, so the path reads the name as UTF-8 and not in the narrow
    // code page.
    return folder.path() / std::filesystem::path(std::u8string(utf8Name.begin(), utf8Name.end()));
}

std::string WindowTest::utf8(const std::filesystem::path& path) {
    // Gives the UTF-8 bytes of the path as a plain std::string, the reverse of file().
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace win32test
