// SPDX-License-Identifier: MIT
#include "AttachedBoards.h"

#include "uQV8DFU.h"

namespace cli {

// A listed port already known keeps its arrival id and is erased from byPort_, so the entries
// still there afterwards are exactly the boards that left; a new port gets the next id (the first
// ever is 1).
AttachedBoards::Changes AttachedBoards::update(const std::vector<Board>& listed) {
    Changes changes;
    std::map<std::string, Arrival> now;
    for (const Board& board : listed) {
        auto known = byPort_.find(board.portPath);
        if (known != byPort_.end()) {
            now.emplace(board.portPath, Arrival{board, known->second.id});
            byPort_.erase(known);
        } else {
            Arrival arrival{board, ++lastArrival_};
            now.emplace(board.portPath, arrival);
            changes.arrived.push_back(arrival);
        }
    }
    for (auto& [port, gone] : byPort_) {
        changes.left.push_back(gone);
    }
    byPort_ = std::move(now);
    return changes;
}

bool AttachedBoards::Locator::open(const Board& board, device::DeviceSession& session) const {
    // Shared lock: jobs may open boards together, but never during holdForListing, whose listing
    // renumbers the devices.
    const std::shared_lock hold(boards_.mutex_);
    auto found = boards_.byPort_.find(board.portPath);
    if (found == boards_.byPort_.end() || found->second.id != arrival_) {
        // Pulled out (and perhaps plugged in again) since it arrived: not the board this job is for.
        session.fail(device::CallFailed{dfu::Result{QVDFU_ERROR_DEVICE_GONE, dfu::Call::Open}});
        return false;
    }
    // Opens by the index of the current listing, not the possibly stale one in board.
    return session.open(found->second.board.deviceIndex);
}

}  // namespace cli
