// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "BoardList.h"
#include "BoardReporter.h"
#include "BoardResult.h"
#include "CommandWords.h"
#include "ImageRequest.h"
#include "Output.h"
#include "RequestStats.h"
#include "SectorChoice.h"
#include "SerialNumber.h"
#include "device/DeviceInformation.h"
#include "device/DeviceSession.h"
#include "flash/Jobs.h"
#include "platform/Clock.h"

namespace cli {

// Where a job finds its board's device when boards come and go while it runs (the station): a new
// listing of the devices renumbers them, so the board is looked up and opened under the locator's
// guard, which keeps listings out meanwhile.
class BoardLocator {
  public:
    // Opens the board on the session. False when that failed (told to the session's events, as a
    // failed open is) or the board has gone.
    virtual bool open(const Board& board, device::DeviceSession& session) const = 0;

  protected:
    ~BoardLocator() = default;
};

// The station's step between reading a board and writing it: the board's own image (the file with its
// serial number), given once the board's start is recorded, and only then; or why it is not written.
class BoardStart {
  public:
    struct Refusal {
        ExitCode exitCode;
        std::string message;  // what failed, and what to do
    };
    // The image to write on the board, whose sectors are these; on the job's thread, before anything is
    // written to the board.
    virtual std::variant<const LoadedImage*, Refusal> begin(std::span<const device::SectorRange> sectors) = 0;

  protected:
    ~BoardStart() = default;
};

// What to do on each board.
struct JobRequest {
    Command command = Command::Info;
    std::optional<SectorChoice> sectors;  // nothing: every sector the board has
    const LoadedImage* image = nullptr;   // write, verify
    std::string imagePath;                // its file's name, as the user gave it
    std::string outputPath;               // read
    bool verifyAfterWrite = true;
    bool dryRun = false;
    bool force = false;
    // The user's command line, for the commands that advice prints; whether the boards are simulated
    // (each run starts with fresh ones, which a verify of an earlier run's write does not expect).
    CommandWords words;
    bool simulated = false;
    // The station's: where its number goes (write refuses a board whose written sectors do not hold it,
    // unless forced), the board's own image (nothing: `image` as it is), and where to find the board
    // (nothing: by its device index).
    std::optional<SerialNumber> serial;
    BoardStart* start = nullptr;
    const BoardLocator* locator = nullptr;
};

// One command on one board, on the thread that calls run(): its own device, and the engine's jobs in the
// order the command needs them, with the lean request sequence for writing. A stop request ends the work
// at the engine's next safe point.
class BoardJob {
  public:
    BoardJob(const Board& board, const JobRequest& request, Output& output, std::size_t slot,
             platform::Clock& clock, std::stop_token stop = {});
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
    device::SectorMap readInformation();
    std::vector<device::SectorRange> chosenSectors(const device::SectorMap& map);
    void read(const std::vector<device::SectorRange>& sectors);
    void write(const device::SectorMap& map, const std::vector<device::SectorRange>& sectors);
    void verify(const std::vector<device::SectorRange>& sectors);
    void erase(const std::vector<device::SectorRange>& sectors);

    // Reads the sectors from the board; verb names the work in the progress ("reading").
    void readBack(std::span<const device::SectorRange> sectors, const std::string& verb,
                  srec::FlashImage& image);
    // Ends the job if a read of the sectors ended short.
    void checkRead(const flash::ReadOutcome& outcome, const std::string& verb);
    // Ends the job if the board's flash differs from the image in the sectors.
    void compare(const std::vector<device::SectorRange>& sectors, const srec::FlashImage& read);
    // What to do about a verify that found differences: most of the file's bytes differing points at
    // the wrong file or board before worn flash.
    std::string mismatchAdvice(std::span<const device::SectorRange> sectors,
                               const srec::FlashImage& read) const;
    // Throws the Stop of a step that ended short: what failed, where, the cause and what to do, then
    // what the work left on the board.
    [[noreturn]] void fail(const std::string& what, const std::optional<device::Failure>& cause,
                           std::optional<std::uint16_t> address = std::nullopt, const std::string& left = "");
    // Throws the Stop of an operation that a stop request ended before the step `where`: the verb of the
    // work ("writing"), what comes next, and what the work left on the board. Its exit code stands for
    // the program's, which the signal behind the request gives.
    [[noreturn]] void interrupted(const std::string& verb, const flash::StoppedAt& where,
                                  const std::string& left);

    Board board_;
    const JobRequest& request_;
    const LoadedImage* image_;  // the file, or the board's own image
    Output& output_;
    RequestStats stats_;
    WaitRecordingClock clock_;
    BoardReporter reporter_;
    dfu::Device device_;
    device::DeviceSession session_;
    flash::Jobs jobs_;
    flash::Opener opener_;
    BoardResult result_;
};

}  // namespace cli
