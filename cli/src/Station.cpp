// SPDX-License-Identifier: MIT
#include "Station.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include "LibraryCodes.h"
#include "Sha256.h"
#include "StationRecord.h"
#include "device/Sectors.h"
#include "dfu/Device.h"
#include "platform/DeviceNotifications.h"
#include "srec/FileError.h"
#include "uQV8DFU.h"

namespace cli {
namespace {

std::string listingFailure(const dfu::Result& failure) {
    const LibraryCode code = describeCode(failure.code);
    return std::string("cannot list the boards: ") + dfu::nameOf(failure.call) + " gave " +
           hexCode(code.code) + " " + code.name + ": " + code.meaning + " " + code.remedy;
}

}  // namespace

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

std::optional<Station::Fault> Station::prepare() {
    try {
        image_ = std::make_unique<LoadedImage>(loadImageFile(settings_.image));
    } catch (const srec::FileError& error) {
        return Fault{ExitCode::FileError, error.what()};
    }
    settings_.job.image = image_.get();
    if (const std::optional<SerialNumber>& serial = settings_.job.serial) {
        // Sector 2 is the largest on the largest flash: a board with less is checked as it comes.
        const TickedSectors largest =
            tickSectors(device::sectorMapFor(device::kLargestFlashKb), settings_.job.sectors);
        const std::string problem = placementProblem(*serial, largest.sectors, image_.get());
        if (!problem.empty() && !settings_.job.force) {
            return Fault{ExitCode::OperationFailed,
                         "the station does not start: " + problem + " (--force starts it anyway)"};
        }
        if (!problem.empty()) {
            output_.warning("", problem + " (--force: the station starts anyway)");
        }
        try {
            counter_.emplace(settings_.serialFile);
            counter_->checkFits(counter_->peek(), *serial);
        } catch (const SerialCounterError& error) {
            return Fault{error.exitCode(), error.what()};
        }
    }
    if (!settings_.logPath.empty()) {
        try {
            log_ = std::make_unique<StationLog>(settings_.logPath);
        } catch (const srec::FileError& error) {
            return Fault{ExitCode::FileError, error.what()};
        }
    }
    host_ = hostName();
    started_ = utcTimestamp(std::chrono::system_clock::now());
    return std::nullopt;
}

ExitCode Station::run() {
    std::optional<platform::WindowRegistration> window;
    std::optional<Fault> refused = prepare();
    if (!refused) {
        try {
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
        output_.summary(outcomes_, refused->exitCode);
        return refused->exitCode;
    }

    while (accepting()) {
        for (const EndedJob& ended : inbox_.wait(stop_, [this](const auto& message) { onPosted(message); })) {
            finish(ended);
        }
    }
    const std::optional<Fault> stoppedBy = fault();
    if (stoppedBy) {
        output_.error(stoppedBy->message);
        exitCode_ = worse(exitCode_, stoppedBy->exitCode);
    }
    const char* reason = stoppedBy ? "error" : stop_.stop_requested() ? "signal" : "count";
    output_.station({"stopping", counts_, reason, {}, std::nullopt});
    while (!jobs_.empty()) {
        // No stop: the boards under way finish (or are aborted through the engine).
        for (const EndedJob& ended : inbox_.wait({}, [this](const auto& message) { onPosted(message); })) {
            finish(ended);
        }
    }
    output_.endProgress();
    output_.station({"ended", counts_, "", {}, exitCode_});
    output_.summary(outcomes_, exitCode_);
    return exitCode_;
}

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
    output_.station({"started", counts_, "",
                     settings_.includeAttached ? std::vector<std::string>{} : leftAlone, std::nullopt});
    if (settings_.includeAttached) {
        for (const Arrival& arrival : attached.arrived) {
            output_.boardArrived(arrival.board);
            start(arrival);
        }
    }
    return std::nullopt;
}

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

void Station::start(const Arrival& arrival) {
    if (!accepting()) {
        return;
    }
    ++jobsStarted_;
    ++counts_.underWay;
    const std::size_t slot = output_.addProgressSlot(arrival.board.name());
    jobs_.emplace(arrival.id, Job{std::jthread([this, arrival, slot] { runJob(arrival, slot); }), slot});
    showCounts();
}

void Station::runJob(const Arrival& arrival, std::size_t slot) {
    std::optional<std::uint64_t> number;
    if (settings_.job.serial) {
        try {
            // On disk before the board is touched.
            number = counter_->take(*settings_.job.serial);
        } catch (const SerialCounterError& error) {
            stopOn({error.exitCode(), error.what()});
            inbox_.jobEnded({arrival.id, false, false, ExitCode::Done, {}});
            return;
        }
        output_.setProgressNote(slot, "serial " + std::to_string(*number));
    }
    // The board's own copy of the image, with its number.
    auto image = std::make_unique<LoadedImage>(*image_);
    if (number) {
        stamp(*settings_.job.serial, *number, *image);
    }
    const AttachedBoards::Locator locator(boards_, arrival.id);
    JobRequest request = settings_.job;
    request.image = image.get();
    request.locator = &locator;
    const BoardResult result = BoardJob(arrival.board, request, output_, slot, clock_, abort_).run();

    const StationRecord record{std::chrono::system_clock::now(), number, imageDigest(result), host_,
                               started_};
    const std::string line = record.jsonLine(result);
    if (log_) {
        try {
            log_->append(line);
        } catch (const srec::FileError& error) {
            stopOn({ExitCode::FileError, error.what()});
        }
    }
    output_.stationResult(result, line, number ? std::to_string(*number) : "");
    inbox_.jobEnded({arrival.id, true, result.exitCode == ExitCode::Done, result.exitCode, result.outcome});
}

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
        exitCode_ = worse(exitCode_, ended.exitCode);
    }
    showCounts();
}

bool Station::accepting() const {
    return !stop_.stop_requested() && !fault() && (!settings_.count || jobsStarted_ < *settings_.count);
}

void Station::stopOn(Fault fault) {
    const std::lock_guard lock(faultMutex_);
    if (!fault_) {
        fault_ = std::move(fault);
    }
}

std::optional<Station::Fault> Station::fault() const {
    const std::lock_guard lock(faultMutex_);
    return fault_;
}

void Station::showCounts() {
    output_.setProgressFooter("station: " + std::to_string(counts_.done) + " done, " +
                              std::to_string(counts_.failed) + " failed, " +
                              std::to_string(counts_.underWay) + " under way");
}

std::optional<std::string> Station::imageDigest(const BoardResult& result) const {
    if (!result.information) {
        return std::nullopt;
    }
    TickedSectors written = tickSectors(result.information->sectors, settings_.job.sectors);
    if (!written.error.empty()) {
        return std::nullopt;
    }
    // From the lowest address up, as the flash holds them.
    std::ranges::sort(written.sectors, {}, &device::SectorRange::start);
    Sha256 digest;
    for (const device::SectorRange& sector : written.sectors) {
        digest.update(std::span(image_->bytes).subspan(sector.start, sector.size));
    }
    return Sha256::hex(digest.finish());
}

}  // namespace cli
