// SPDX-License-Identifier: MIT
#include "UnfinishedSaves.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "srec/files/UnfinishedSaves.h"

namespace srec::files {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::filesystem::path> temporaries;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::unique_lock<std::mutex> lockUnfinishedSaves() {
    return std::unique_lock(registry().mutex);
}

void recordUnfinishedSave(const std::filesystem::path& temporary) {
    registry().temporaries.push_back(temporary);
}

void forgetUnfinishedSave(const std::filesystem::path& temporary) {
    std::erase(registry().temporaries, temporary);
}

void abandonUnfinishedSaves() {
    // Never unlocked: the program ends right after this, and no save may create a file before it does.
    lockUnfinishedSaves().release();
    for (const std::filesystem::path& temporary : registry().temporaries) {
        ::unlink(temporary.c_str());
    }
}

}  // namespace srec::files
