// SPDX-License-Identifier: MIT
#include "Station.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "LibraryCodes.h"
#include "LineStation.h"
#include "SerialCounter.h"
#include "Sha256.h"
#include "StationLog.h"
#include "StationRecord.h"
#include "device/Sectors.h"
#include "dfu/Device.h"
#include "platform/DeviceNotifications.h"
#include "srec/FileError.h"
#include "uQV8DFU.h"

namespace cli {
namespace {

// The library code's name, meaning and remedy follow the call that failed, so the message says
// what to do.
std::string listingFailure(const dfu::Result& failure) {
    const LibraryCode code = describeCode(failure.code);
    return std::string("cannot list the boards: ") + dfu::nameOf(failure.call) + " gave " +
           hexCode(code.code) + " " + code.name + ": " + code.meaning + " " + code.remedy;
}

}  // namespace

// A board's start as the station makes it, on the board's thread: its number taken, its own image, and
// its record that it starts, kept before the board is touched.
class Station::JobStart final : public BoardStart {
  public:
    // Made by runJob on the board's job thread; sequence is the station-wide count of started
    // jobs, numbered from 1.
    JobStart(Station& station, std::string board, std::size_t slot, std::uint64_t sequence)
        : station_(station), board_(std::move(board)), slot_(slot), sequence_(sequence) {}

    // The number comes first, so a stop or a counter error refuses the board before anything is
    // recorded. The digest then covers the station's image without the number, and only after the
    // start is recorded is the image handed out: the board's own stamped copy when it got a
    // number, otherwise the station's shared one.
    std::variant<const LoadedImage*, Refusal> begin(std::span<const device::SectorRange> sectors) override {
        if (const std::optional<SerialNumber>& serial = station_.settings_.job.serial) {
            if (std::optional<Refusal> refusal = takeNumber(*serial)) {
                return *refusal;
            }
        }
        // Set before recording, so that runJob takes digest_ even when the start record could not
        // be kept.
        begun_ = true;
        digest_ = station_.imageDigest(sectors);
        if (std::optional<Refusal> refusal = recordStart()) {
            return *refusal;
        }
        return image_ ? image_.get() : station_.image_.get();
    }

    // A stop request ended the wait for the board's number: nothing of it was touched or recorded.
    bool untouched() const { return untouched_; }
    // The board came as far as its start: its number taken, if any, and its image known.
    bool begun() const { return begun_; }
    // Its start could not be recorded: its result is not recorded either.
    bool unrecorded() const { return unrecorded_; }
    // Empty without --serial, or when the wait for the number was stopped.
    const std::optional<std::uint64_t>& number() const { return number_; }
    // SHA-256 of the image over the board's sectors, once it has begun.
    const std::optional<std::string>& digest() const { return digest_; }

  private:
    // The board's number, and its own image with the number in it.
    std::optional<Refusal> takeNumber(const SerialNumber& serial) {
        try {
            // May wait for the counter's lock. A counter error refuses this board and also stops
            // the station, so that no later board tries again.
            number_ = station_.numbers_->take(serial, station_.stop_);
        } catch (const SerialCounterError& error) {
            station_.stopOn({error.exitCode(), error.what()});
            return Refusal{error.exitCode(), error.what()};
        }
        // Nothing means a stop request ended the wait; untouched_ makes runJob end the job as not
        // handled, so it counts neither as done nor as failed.
        if (!number_) {
            untouched_ = true;
            return Refusal{ExitCode::Done, "the station was stopped while the board waited for its number"};
        }
        station_.output_.setProgressNote(slot_, "serial " + std::to_string(*number_));
        // A copy for this board alone: the station's image stays blank where the number goes, so
        // every later board is stamped from it afresh.
        image_ = std::make_unique<LoadedImage>(*station_.image_);
        stamp(serial, *number_, *image_);
        return std::nullopt;
    }

    // The start is kept before the board is touched. When keeping it fails, the board is refused,
    // the station stops, and unrecorded_ keeps runJob from recording a result that has no start.
    std::optional<Refusal> recordStart() {
        const nlohmann::ordered_json record = StationRecord{std::chrono::system_clock::now(),
                                                            board_,
                                                            number_,
                                                            digest_,
                                                            station_.host_,
                                                            station_.nameOnLine(),
                                                            station_.started_,
                                                            sequence_}
                                                  .started();
        // records_ is empty when there is neither a log nor a line: the start is then only
        // printed.
        if (station_.records_) {
            try {
                station_.records_->keep(record);
            } catch (const srec::FileError& error) {
                unrecorded_ = true;
                station_.stopOn({ExitCode::FileError, error.what()});
                return Refusal{ExitCode::FileError,
                               "its start could not be recorded. " + std::string(error.what())};
            }
        }
        station_.output_.stationStarted(recordLine(record));
        return std::nullopt;
    }

    Station& station_;
    std::string board_;
    std::size_t slot_;
    std::uint64_t sequence_;
    std::optional<std::uint64_t> number_;
    std::unique_ptr<LoadedImage> image_;
    std::optional<std::string> digest_;
    bool begun_ = false;
    bool untouched_ = false;
    bool unrecorded_ = false;
};

// The inbox calls this for the messages it receives; refresh relies on it to learn, while the
// library handles a device change, that the set of devices changed.
Station::Station(StationSettings settings, Output& output, platform::Clock& clock, std::stop_token stop,
                 std::stop_token abort)
    : settings_(std::move(settings)),
      output_(output),
      clock_(clock),
      stop_(std::move(stop)),
      abort_(std::move(abort)),
      inbox_([this](const platform::WindowMessage& message) {
          if (message.message == WM_DFU_DEVICES_CHANGED) {
              devicesChanged_ = true;
          }
      }) {}

Station::~Station() = default;

// In order: the image, the line's sources, the serial checks, the counter and its first check,
// then the host, the start time and the records. It also gives nothing when a stop ended
// checkNext's wait, and run tells the two apart by the stop request.
std::optional<Station::Fault> Station::prepare() {
    try {
        image_ = std::make_unique<LoadedImage>(loadImageFile(settings_.image));
    } catch (const srec::FileError& error) {
        return Fault{ExitCode::FileError, error.what()};
    }
    // Every job's request points at the station's image, which the station owns and keeps for as
    // long as it runs.
    settings_.job.image = image_.get();
    if (!settings_.line.empty()) {
        try {
            // A line gives both the number source and the records; when it gives a number source,
            // the counter file is not opened.
            LineSources line = openLine(settings_.line, settings_.job.imagePath, settings_.logPath,
                                        settings_.job.serial.has_value());
            numbers_ = std::move(line.numbers);
            records_ = std::move(line.records);
        } catch (const srec::FileError& error) {
            return Fault{ExitCode::FileError, error.what()};
        }
    }
    if (const std::optional<SerialNumber>& serial = settings_.job.serial) {
        if (const std::string problem = informationBlockProblem(*serial); !problem.empty()) {
            return Fault{ExitCode::OperationFailed, "the station does not start: " + problem};
        }
        // Sector 2 is the largest on the largest flash: a board with less is checked as it comes.
        const TickedSectors largest =
            tickSectors(device::sectorMapFor(device::kLargestFlashKb), settings_.job.sectors);
        const std::string problem = placementProblem(*serial, largest.sectors, image_.get());
        if (!problem.empty() && !settings_.job.force) {
            return Fault{ExitCode::OperationFailed,
                         "the station does not start: " + problem + " (--force starts it anyway)"};
        }
        // Reached only with --force: the problem is still said, as a warning.
        if (!problem.empty()) {
            output_.warning("", problem + " (--force: the station starts anyway)");
        }
        try {
            if (!numbers_) {
                numbers_ = std::make_unique<SerialCounter>(
                    settings_.serialFile, [this](const std::string& text) { output_.stationNote(text); });
            }
            // False when a stop request ended the wait for the counter's lock.
            if (!numbers_->checkNext(*serial, stop_)) {
                return std::nullopt;  // stopped
            }
        } catch (const SerialCounterError& error) {
            return Fault{error.exitCode(), error.what()};
        }
    }
    host_ = hostName();
    started_ = utcTimestamp(std::chrono::system_clock::now());
    // Records only with a log path or records from the line.
    return settings_.logPath.empty() && !records_ ? std::nullopt : openRecords();
}

// Every start left without a result is kept as an unknown outcome and said as a warning, before
// any board starts. A file error here refuses the start.
std::optional<Station::Fault> Station::openRecords() {
    try {
        if (!records_) {
            records_ = std::make_unique<StationLog>(settings_.logPath);
        }
        for (const std::string& finding : records_->findings()) {
            output_.warning("", finding);
        }
        // Its number is not given again: the counter moved past it when the board got it.
        for (const nlohmann::ordered_json& started : records_->unfinished()) {
            const nlohmann::ordered_json unknown = unknownOutcome(started, std::chrono::system_clock::now());
            records_->keep(unknown);
            output_.warning(unknown["board"].get<std::string>(), unknown["message"].get<std::string>() +
                                                                     " (recorded as unknown in " +
                                                                     settings_.logPath + ")");
        }
    } catch (const srec::FileError& error) {
        return Fault{ExitCode::FileError, error.what()};
    }
    return std::nullopt;
}

// A refusal from preparing, from the window or from the first listing is said with the summary and
// returned without end(); a stop before the first board goes through end(), which says nothing was
// handled.
ExitCode Station::run() {
    std::optional<platform::WindowRegistration> window;
    std::optional<Fault> refused = prepare();
    if (!refused && stop_.stop_requested()) {
        output_.stationNote("stopped before the first board; nothing was touched");
        return end();
    }
    if (!refused) {
        try {
            // The window's registration can throw std::system_error; the window is kept until run
            // returns, after end().
            window.emplace(inbox_);
        } catch (const std::system_error& error) {
            refused =
                Fault{ExitCode::OperationFailed, std::string("cannot wait for boards: ") + error.what()};
        }
    }
    if (!refused) {
        refused = listAtStart(window->handle());
    }
    if (refused) {
        output_.error(refused->message);
        output_.summary(outcomes_, refused->exitCode, name());
        return refused->exitCode;
    }
    // accepting is asked again after each batch of messages, so a stop, a fault or the count
    // reached ends the loop.
    while (accepting()) {
        waitForJobs(stop_);
    }
    return end();
}

ExitCode Station::end() {
    // A fault wins over a stop, and a stop over the count reached.
    const char* reason = faulted() ? "error" : stop_.stop_requested() ? "signal" : "count";
    // faultsSaid_ makes each fault said once over the two calls: the second says only those that
    // came while the boards under way finished.
    sayFaults();
    output_.station({"stopping", {}, counts_, reason, {}, std::nullopt});
    while (!jobs_.empty()) {
        // No stop: the boards under way finish (or are aborted through the engine).
        waitForJobs({});
    }
    // The faults of the boards that were under way count as well.
    sayFaults();
    output_.endProgress();
    output_.station({"ended", name(), counts_, "", {}, exitCode_});
    output_.summary(outcomes_, exitCode_, name());
    return exitCode_;
}

// The inbox hands window messages to onPosted on this thread and gives back the jobs that ended;
// finish joins each.
void Station::waitForJobs(std::stop_token stop) {
    for (const EndedJob& ended : inbox_.wait(stop, [this](const auto& message) { onPosted(message); })) {
        finish(ended);
    }
}

// Asks for device notifications of the DFU interface class before listing, so that a board
// arriving after the listing still brings a message. The boards already there are left alone
// unless includeAttached starts each of them as an arrival.
std::optional<Station::Fault> Station::listAtStart(platform::WindowHandle window) {
    window_ = window;
    platform::DEV_BROADCAST_DEVICEINTERFACE_A filter;
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = platform::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = platform::kDfuDeviceInterfaceClass;
    if (platform::RegisterDeviceNotificationA(window, &filter, platform::DEVICE_NOTIFY_WINDOW_HANDLE) == 0) {
        return Fault{ExitCode::OperationFailed,
                     "cannot wait for boards: the device notifications refused the station's window"};
    }
    AttachedBoards::Changes attached;
    {
        const auto hold = boards_.holdForListing();
        const BoardListing listing = listBoards(window_, WM_DFU_DEVICES_CHANGED);
        if (listing.failure) {
            return Fault{exitCodeOf(listing.failure->code), listingFailure(*listing.failure)};
        }
        attached = boards_.update(listing.boards);
    }
    std::vector<std::string> leftAlone;
    for (const Arrival& arrival : attached.arrived) {
        leftAlone.push_back(arrival.board.name());
    }
    output_.beginProgress({});
    showCounts();
    output_.station({"started", name(), counts_, "",
                     settings_.includeAttached ? std::vector<std::string>{} : leftAlone, std::nullopt});
    if (settings_.includeAttached) {
        for (const Arrival& arrival : attached.arrived) {
            output_.boardArrived(arrival.board);
            start(arrival);
        }
    }
    return std::nullopt;
}

// WM_DEVICECHANGE goes through the library first; the library's own message means the set has
// already changed.
void Station::onPosted(const platform::WindowMessage& message) {
    if (message.message == platform::WM_DEVICECHANGE || message.message == WM_DFU_DEVICES_CHANGED) {
        refresh(message.message == platform::WM_DEVICECHANGE ? &message : nullptr);
    }
}

void Station::refresh(const platform::WindowMessage* deviceChange) {
    AttachedBoards::Changes changes;
    {
        // From the device library's new numbering to the station's listing, no job opens a board.
        const auto hold = boards_.holdForListing();
        // Reset before handleDeviceChange, so only a message sent back during that call sets it
        // again; without a device change the set is known to have changed.
        devicesChanged_ = deviceChange == nullptr;
        if (deviceChange != nullptr) {
            // The library sends its message back at once when the set of devices has changed.
            dfu::handleDeviceChange(deviceChange->wParam, deviceChange->lParam);
        }
        if (!devicesChanged_) {
            return;
        }
        const BoardListing listing = listBoards(window_, WM_DFU_DEVICES_CHANGED);
        if (listing.failure) {
            // Without a listing, the numbers the jobs would open by are stale: no job opens a board from
            // here on, and the station stops.
            boards_.update({});
            stopOn({exitCodeOf(listing.failure->code), listingFailure(*listing.failure)});
            return;
        }
        changes = boards_.update(listing.boards);
    }
    for (const Arrival& gone : changes.left) {
        output_.boardLeft(gone.board);
    }
    for (const Arrival& arrival : changes.arrived) {
        output_.boardArrived(arrival.board);
        start(arrival);
    }
}

// Arrivals after a stop, a fault or the count reached are ignored. counts_.underWay grows here and
// shrinks in finish; jobs_ is keyed by the arrival's id, which the job posts back when it ends.
void Station::start(const Arrival& arrival) {
    if (!accepting()) {
        return;
    }
    const std::uint64_t sequence = ++jobsStarted_;
    ++counts_.underWay;
    const std::size_t slot = output_.addProgressSlot(arrival.board.name());
    jobs_.emplace(
        arrival.id,
        Job{std::jthread([this, arrival, slot, sequence] { runJob(arrival, slot, sequence); }), slot});
    showCounts();
}

// On the job's own thread: runs the board, keeps its result record and posts its end to the inbox,
// where finish counts it.
void Station::runJob(const Arrival& arrival, std::size_t slot, std::uint64_t sequence) {
    JobStart start(*this, arrival.board.name(), slot, sequence);
    const AttachedBoards::Locator locator(boards_, arrival.id);
    JobRequest request = settings_.job;
    request.start = &start;
    request.locator = &locator;
    const BoardResult result = BoardJob(arrival.board, request, output_, slot, clock_, abort_).run();
    if (start.untouched()) {
        inbox_.jobEnded({arrival.id, false, false, ExitCode::Done, {}});
        return;
    }
    // The number only where it was written; the board's record of its start has the number it got.
    const std::optional<std::uint64_t> written = result.serialWritten ? start.number() : std::nullopt;
    // A board that never began has no digest from its start: it is worked out from the sectors its
    // information gives, when there is any.
    const std::optional<std::string> digest = start.begun() ? start.digest() : imageDigest(result);
    const nlohmann::ordered_json record = StationRecord{std::chrono::system_clock::now(),
                                                        result.board,
                                                        written,
                                                        digest,
                                                        host_,
                                                        nameOnLine(),
                                                        started_,
                                                        sequence}
                                              .result(result);
    // Skipped when the start was not recorded, so the records never hold a result without its
    // start.
    if (records_ && !start.unrecorded()) {
        try {
            records_->keep(record);
        } catch (const srec::FileError& error) {
            stopOn({ExitCode::FileError,
                    result.board + ": the board's result is not recorded. " + error.what()});
        }
    }
    output_.stationResult(result, recordLine(record), written ? std::to_string(*written) : "");
    // Done only when the board's exit code is Done; otherwise it counts as failed.
    inbox_.jobEnded({arrival.id, true, result.exitCode == ExitCode::Done, result.exitCode, result.outcome});
}

// On the station's thread, after the job posted its end, so the join waits only for the thread's
// last steps.
void Station::finish(const EndedJob& ended) {
    auto job = jobs_.find(ended.arrival);
    job->second.thread.join();
    output_.removeProgressSlot(job->second.slot);
    jobs_.erase(job);
    --counts_.underWay;
    if (ended.handled) {
        ++counts_.handled;
        ++(ended.done ? counts_.done : counts_.failed);
        ++outcomes_[ended.outcome];
        // The station's exit code keeps the worst of every handled board's.
        exitCode_ = worse(exitCode_, ended.exitCode);
    }
    showCounts();
}

bool Station::accepting() const {
    // The count limits the jobs started, not those finished: with a count of 3, the fourth arrival
    // is ignored even while the first three are under way.
    return !stop_.stop_requested() && !faulted() && (!settings_.count || jobsStarted_ < *settings_.count);
}

// Called from job threads as well as the station's, hence the mutex; accepting sees the fault at
// once and starts no more boards.
void Station::stopOn(Fault fault) {
    const std::lock_guard lock(faultMutex_);
    faults_.push_back(std::move(fault));
}

bool Station::faulted() const {
    const std::lock_guard lock(faultMutex_);
    return !faults_.empty();
}

void Station::sayFaults() {
    const std::lock_guard lock(faultMutex_);
    for (; faultsSaid_ < faults_.size(); ++faultsSaid_) {
        output_.error(faults_[faultsSaid_].message);
        exitCode_ = worse(exitCode_, faults_[faultsSaid_].exitCode);
    }
}

StationName Station::name() const {
    return {settings_.name, settings_.line};
}

std::string Station::nameOnLine() const {
    // Empty without a line, so a lone station's records carry no name.
    return settings_.line.empty() ? std::string() : settings_.name;
}

void Station::showCounts() {
    output_.setProgressFooter("station: " + std::to_string(counts_.done) + " done, " +
                              std::to_string(counts_.failed) + " failed, " +
                              std::to_string(counts_.underWay) + " under way");
}

// Sorted by start, so the digest does not depend on the order the sectors were given in; it covers
// the station's image without any board's number.
std::optional<std::string> Station::imageDigest(std::span<const device::SectorRange> sectors) const {
    // From the lowest address up, as the flash holds them.
    std::vector<device::SectorRange> ordered(sectors.begin(), sectors.end());
    std::ranges::sort(ordered, {}, &device::SectorRange::start);
    Sha256 digest;
    for (const device::SectorRange& sector : ordered) {
        digest.update(std::span(image_->bytes).subspan(sector.start, sector.size));
    }
    return Sha256::hex(digest.finish());
}

// Nothing without the board's information, or when its sectors and the job's selection do not fit
// together.
std::optional<std::string> Station::imageDigest(const BoardResult& result) const {
    if (!result.information) {
        return std::nullopt;
    }
    const TickedSectors written = tickSectors(result.information->sectors, settings_.job.sectors);
    if (!written.error.empty()) {
        return std::nullopt;
    }
    return imageDigest(written.sectors);
}

}  // namespace cli
