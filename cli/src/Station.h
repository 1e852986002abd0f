// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AttachedBoards.h"
#include "BoardJob.h"
#include "BoardRecords.h"
#include "ImageRequest.h"
#include "Output.h"
#include "SerialNumberSource.h"
#include "StationInbox.h"
#include "platform/Clock.h"
#include "platform/WindowMessages.h"

namespace cli {

// What the station does with each board (vondrel-cli station).
struct StationSettings {
    ImageRequest image;
    // The write on each board: sectors, verify, force and the serial number's layout.
    JobRequest job;
    std::string serialFile;  // with job.serial
    std::string logPath;     // empty: no record (on a line: no local copy)
    // The line's database, whose sequence gives the numbers and whose table keeps the records; empty:
    // the counter file and the record file.
    std::string line;
    std::string name;                  // the station's, in its records and events
    std::optional<std::size_t> count;  // nothing: until stopped
    bool includeAttached = false;
};

// A production station: waits for loaders to be plugged in and writes the image, with its own serial
// number, on each board that arrives, each on its own thread as soon as it arrives; records each board
// twice (before it is touched, and its result) and ends after `count` boards or when stop is requested.
// A board that was attached before the start is left alone unless includeAttached; a board is written
// once per arrival. The first stop request ends the waiting (for boards, or for a board's number) and
// lets the boards under way finish; `abort` stops them through the engine.
class Station {
  public:
    Station(StationSettings settings, Output& output, platform::Clock& clock, std::stop_token stop,
            std::stop_token abort);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Runs the station on the calling thread, which is its window's thread. The exit code is the
    // highest of the handled boards' and of every fault of the station's numbers or records.
    ExitCode run();

  private:
    class JobStart;
    struct Job {
        std::jthread thread;
        std::size_t slot = 0;
    };
    // A fault of the station's numbers or records, which stops it taking boards.
    struct Fault {
        ExitCode exitCode;
        std::string message;
    };

    // The checks before any board: the image, the serial number's place, the counter, the record, and
    // what earlier stations left unfinished in it. Nothing is wrong when it returns nothing, which it
    // also does when a stop request ended a wait for the counter.
    std::optional<Fault> prepare();
    std::optional<Fault> openRecords();
    // The first listing: the boards attached at the start.
    std::optional<Fault> listAtStart(platform::WindowHandle window);
    // Ends the station: says its faults, lets the boards under way end, and gives its counts.
    ExitCode end();
    // A message to the station's window.
    void onPosted(const platform::WindowMessage& message);
    // Lists the boards again after a device change (handing it to the device library first when it is
    // one) and starts the jobs of the boards that arrived.
    void refresh(const platform::WindowMessage* deviceChange);
    void start(const Arrival& arrival);
    // On the job's thread: the board's write, with its number and its two records.
    void runJob(const Arrival& arrival, std::size_t slot, std::uint64_t sequence);
    void finish(const EndedJob& ended);
    void waitForJobs(std::stop_token stop);
    bool accepting() const;
    void stopOn(Fault fault);
    bool faulted() const;
    // Says the faults not said yet, on standard error, and counts them in the exit code.
    void sayFaults();
    void showCounts();
    StationName name() const;
    // The station's name in its records: only on a line, whose sync takes no other station's records.
    std::string nameOnLine() const;
    std::optional<std::string> imageDigest(std::span<const device::SectorRange> sectors) const;
    std::optional<std::string> imageDigest(const BoardResult& result) const;

    StationSettings settings_;
    Output& output_;
    platform::Clock& clock_;
    std::stop_token stop_;
    std::stop_token abort_;

    std::unique_ptr<LoadedImage> image_;
    std::unique_ptr<SerialNumberSource> numbers_;
    std::unique_ptr<BoardRecords> records_;
    std::string host_;
    std::string started_;

    StationInbox inbox_;
    platform::WindowHandle window_ = 0;
    bool devicesChanged_ = false;  // the device library's message, sent while the station lists
    AttachedBoards boards_;
    std::map<std::uint64_t, Job> jobs_;
    std::size_t jobsStarted_ = 0;
    StationCounts counts_;
    std::map<std::string, int> outcomes_;
    ExitCode exitCode_ = ExitCode::Done;

    mutable std::mutex faultMutex_;
    std::vector<Fault> faults_;
    std::size_t faultsSaid_ = 0;
};

}  // namespace cli
