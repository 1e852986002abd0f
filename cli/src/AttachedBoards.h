// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "BoardJob.h"
#include "BoardList.h"

namespace cli {

// A board from the moment it was plugged in to the moment it was pulled out: a board plugged in again
// is a new arrival.
struct Arrival {
    Board board;
    std::uint64_t id = 0;
};

// The boards that the station's last listing found, by port path, each with its arrival. The device
// library numbers the devices anew at each listing, so listings and the opening of a board by its
// number exclude each other: the station lists while it holds the listing lock, and a job opens its
// board under the shared side of it, through its arrival's locator.
//
// A board is known by its port: a board that is pulled out and another plugged into the same port
// between two listings is taken for the same board.
class AttachedBoards {
  public:
    struct Changes {
        std::vector<Arrival> arrived;
        std::vector<Arrival> left;
    };

    // Keeps jobs from opening boards while the caller lists the devices and takes the listing.
    std::unique_lock<std::shared_mutex> holdForListing() { return std::unique_lock(mutex_); }
    // With the hold: the listing's boards from now on, and what changed since the last listing.
    Changes update(const std::vector<Board>& listed);

    // Finds the board of one arrival, as long as it is attached.
    class Locator final : public BoardLocator {
      public:
        Locator(const AttachedBoards& boards, std::uint64_t arrival) : boards_(boards), arrival_(arrival) {}
        bool open(const Board& board, device::DeviceSession& session) const override;

      private:
        const AttachedBoards& boards_;
        std::uint64_t arrival_;
    };

  private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, Arrival> byPort_;
    std::uint64_t lastArrival_ = 0;
};

}  // namespace cli
