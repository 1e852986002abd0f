// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "BoardList.h"
#include "BoardPort.h"
#include "BoardResult.h"
#include "FlashPlan.h"
#include "ImageRequest.h"
#include "Output.h"
#include "RequestStats.h"
#include "device/DeviceSession.h"
#include "device/ProgramState.h"
#include "flash/FlashPrimitives.h"
#include "platform/Clock.h"

namespace cli {

// What to do on each board.
struct JobRequest {
    Command command = Command::Info;
    std::optional<SectorChoice> sectors;  // nothing: every sector the board has
    const LoadedImage* image = nullptr;   // write, verify
    std::string outputPath;               // read
    bool verifyAfterWrite = true;
    bool dryRun = false;
    bool force = false;
};

// One command on one board, on the thread that calls run(): its own open device, its own window port,
// and the device code the window uses (device information, status checks, erase, block programming).
class BoardJob {
  public:
    BoardJob(const Board& board, const JobRequest& request, Output& output, std::size_t slot,
             platform::Clock& clock);
    BoardJob(const BoardJob&) = delete;
    BoardJob& operator=(const BoardJob&) = delete;

    BoardResult run();

  private:
    // Ends the job: thrown by the steps, caught by run().
    struct Stop {
        ExitCode exitCode;
        std::string outcome;
        std::string message;
    };

    void runCommand();
    SectorMap readInformation();
    std::vector<SectorRange> tickedSectors(const SectorMap& map);
    void readSectors(const std::vector<SectorRange>& ticked);
    void write(const std::vector<SectorRange>& ticked);
    void program(const WritePlan& plan);
    void verify(const std::vector<SectorRange>& ticked);
    void erase(const std::vector<SectorRange>& ticked);

    // Opens the board and uploads every block of the sectors in order, handing each to onBlock and
    // counting it as done; a failed upload ends the job. verb names the work in the progress ("reading").
    void uploadSectors(const std::vector<SectorRange>& ticked, const std::string& verb,
                       const std::function<void(std::uint16_t address, const flash::Block& block)>& onBlock);
    void openBoard();
    void enterIdle(const std::string& what);
    // Throws the Stop of a failed step: what failed, where, the library code and what to do.
    [[noreturn]] void fail(const std::string& what, std::optional<std::uint16_t> address = std::nullopt);
    void showProgress(const std::string& phase, std::uint64_t done, std::uint64_t total);

    Board board_;
    const JobRequest& request_;
    Output& output_;
    std::size_t slot_;
    RequestStats stats_;
    WaitRecordingClock clock_;
    BoardPort port_;
    device::ProgramState state_;
    device::DeviceSession session_;
    flash::FlashPrimitives primitives_;
    BoardResult result_;
};

}  // namespace cli
