// SPDX-License-Identifier: MIT
#include "BoardJob.h"

#include <chrono>
#include <memory>

#include "FailureText.h"
#include "Hex.h"
#include "LeftOnBoard.h"
#include "Sha256.h"
#include "WriteGuards.h"
#include "flash/Verify.h"
#include "flash/WritePlan.h"
#include "srec/FileError.h"
#include "srec/ImageFile.h"

namespace cli {
namespace {

// Bytes the sectors span, summed in 64 bits; the progress total of reads and verifies.
std::uint64_t sizeOf(std::span<const device::SectorRange> sectors) {
    std::uint64_t bytes = 0;
    for (const device::SectorRange& sector : sectors) {
        bytes += sector.size;
    }
    return bytes;
}

std::string flashSizeText(const device::DeviceInformation& information) {
    return std::to_string(*information.reportedFlashKb) + "kb";
}

// SHA-256 of the image's bytes in these sectors, from the lowest address up.
std::string digestOf(std::vector<device::SectorRange> sectors, const srec::FlashImage& image) {
    // Sorting the copy fixes the order the digest is taken in, so the same sectors listed in any
    // order give the same digest.
    std::ranges::sort(sectors, {}, &device::SectorRange::start);
    Sha256 digest;
    for (const device::SectorRange& sector : sectors) {
        digest.update(std::span(image).subspan(sector.start, sector.size));
    }
    return Sha256::hex(digest.finish());
}

// Whether every block of the plan that holds a byte of the range was programmed: the write went to its
// end, or stopped after the last of those blocks (the plan programs its blocks in order).
bool programmedAll(const flash::WritePlan& plan, const flash::WriteOutcome& outcome,
                   srec::AddressRange range) {
    // A finished write programmed everything, whatever lastBlockProgrammed holds.
    if (outcome.end == flash::End::Completed) {
        return true;
    }
    // While programmed holds, blocks are in the programmed prefix; it turns false once the last
    // programmed block is passed, or from the start when none was programmed. Example: blocks A,
    // B, C in order, last programmed B: a range in A or B gives true, one touching C gives false.
    bool programmed = outcome.lastBlockProgrammed.has_value();
    for (const flash::SectorWrite& sector : plan.sectors) {
        for (const std::uint16_t block : sector.blocks) {
            if (!programmed && block < range.end() &&
                range.start < std::uint32_t{block} + device::kBlockSize) {
                return false;
            }
            // The && keeps the empty optional from being read once programmed is false.
            programmed = programmed && block != *outcome.lastBlockProgrammed;
        }
    }
    return true;
}

// How the job opens its board: by its device index, or through the locator that finds it.
flash::Opener openerOf(const Board& board, const BoardLocator* locator) {
    // No locator: the board is opened by the device index it had when the job was made.
    if (locator == nullptr) {
        return flash::byDeviceIndex(board.deviceIndex);
    }
    // The lambda captures a copy of the board and the locator pointer, so the locator must outlive
    // the job's opens.
    return [board, locator](device::DeviceSession& session) { return locator->open(board, session); };
}

}  // namespace

// Members are built in declaration order, which makes clock_, reporter_ and device_ before
// session_ and jobs_ that take them, and opener_ from the request's locator.
BoardJob::BoardJob(const Board& board, const JobRequest& request, Output& output, std::size_t slot,
                   platform::Clock& clock, std::stop_token stop)
    : board_(board),
      request_(request),
      image_(request.image),
      output_(output),
      clock_(clock),
      reporter_(output, slot),
      session_(reporter_, device_),
      jobs_(session_, clock_, reporter_, std::move(stop)),
      opener_(openerOf(board, request.locator)) {
    device_.observe(&stats_);
    result_.board = board.name();
    result_.command = request.command;
    result_.usbSerial = board.serial;
    // Read names the file it saves; the other commands name the image given.
    result_.file = request.command == Command::Read ? request.outputPath : request.imagePath;
}

// Only Stop is caught: any other exception leaves run() without a result. The timing and request
// counts are filled in on success and on Stop alike.
BoardResult BoardJob::run() {
    auto start = std::chrono::steady_clock::now();
    try {
        runCommand();
    } catch (const Stop& stop) {
        result_.exitCode = stop.exitCode;
        result_.outcome = stop.outcome;
        result_.message = stop.message;
    }
    result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One count per call kind, indexed by the call's enum value; at() throws if the array holds
    // fewer than kCallCount.
    for (int call = 0; call < dfu::kCallCount; ++call) {
        result_.requests.at(static_cast<std::size_t>(call)) = stats_.count(static_cast<dfu::Call>(call));
    }
    result_.roundTrips = stats_.roundTrips();
    result_.announcedPollMs = static_cast<double>(stats_.announcedPollTimeouts().count());
    result_.waitedMs = std::chrono::duration<double, std::milli>(clock_.waited()).count();
    return result_;
}

// The information comes first for every command, since the sector map it gives is what the sectors
// are chosen from; Info ends once it is read.
void BoardJob::runCommand() {
    reporter_.show("reading information");
    const device::SectorMap map = readInformation();
    if (request_.command == Command::Info) {
        return;
    }
    const std::vector<device::SectorRange> sectors = chosenSectors(map);
    // The chosen sectors go into the result before any work, so a failed run still names them.
    for (const device::SectorRange& sector : sectors) {
        result_.sectors.push_back(sector.sector);
    }
    switch (request_.command) {
        case Command::Read:
            // Read and verify count progress in bytes, erase in sectors; write plans its own total
            // once it knows the plan.
            reporter_.planWork(sizeOf(sectors), ProgressUnit::Bytes);
            read(sectors);
            break;
        case Command::Write:
            write(map, sectors);
            break;
        case Command::Verify:
            reporter_.planWork(sizeOf(sectors), ProgressUnit::Bytes);
            verify(sectors);
            break;
        case Command::Erase:
            reporter_.planWork(sectors.size(), ProgressUnit::Sectors);
            erase(sectors);
            break;
        case Command::Info:
            break;
    }
}

device::SectorMap BoardJob::readInformation() {
    const flash::InfoOutcome outcome = jobs_.readInformation(opener_);
    // fail() never returns, so the cases below do not fall through; stoppedAt is taken to be set
    // whenever the read did not complete.
    if (outcome.end != flash::End::Completed) {
        const std::string work = "reading the board's information";
        switch (outcome.stoppedAt->step) {
            case flash::Step::Opening:
                fail("opening the board", outcome.cause);
            case flash::Step::GettingIdle:
                fail(work + ": bringing the loader to dfuIDLE", outcome.cause);
            default:
                fail(work, outcome.cause);
        }
    }
    const device::DeviceInformation& information = outcome.information;
    // A flash size out of range is reported and taken as the default, as the window does.
    if (information.flashSizeDefaulted()) {
        output_.warning(board_.name(), "Error: Incorrect flash size. (Defaulted to 16kb)");
    }
    const device::SectorMap map = information.sectors();
    // product and version are taken to be present once the information was read through.
    result_.information =
        BoardInformation{*information.product, *information.version, flashSizeText(information), map};
    return map;
}

std::vector<device::SectorRange> BoardJob::chosenSectors(const device::SectorMap& map) {
    // -s wins; without it the file's sectors with data are taken; with neither, the choice stays
    // empty, which tickSectors takes as every sector.
    std::optional<SectorChoice> choice = request_.sectors;
    const bool byFile = !choice && request_.image != nullptr;
    if (byFile) {
        // Write and verify without -s: the sectors that the file has data in (every one when it has none,
        // which the guards refuse).
        choice = sectorsWithData(map, *request_.image);
    }
    TickedSectors ticked = tickSectors(map, choice);
    // A choice that does not fit the board ends the job with the usage exit code before anything
    // else is done on the board.
    if (!ticked.error.empty()) {
        throw Stop{ExitCode::Usage, "failed", ticked.error};
    }
    if (byFile) {
        // The sectors the file leaves out are recorded: on a board with sectors 0 to 3 and data
        // only in 1 and 2, leftAsTheyWere gets 0 and 3.
        for (const device::SectorRange& sector : tickSectors(map, std::nullopt).sectors) {
            if (std::ranges::find(ticked.sectors, sector) == ticked.sectors.end()) {
                result_.leftAsTheyWere.push_back(sector.sector);
            }
        }
    }
    return ticked.sectors;
}

void BoardJob::read(const std::vector<device::SectorRange>& sectors) {
    auto image = std::make_unique<srec::FlashImage>();
    image->fill(0xFF);
    readBack(sectors, "reading", *image);
    // The sectors are adjacent: the file covers them from the lowest to the highest address.
    std::vector<srec::AddressRange> ranges;
    for (const device::SectorRange& sector : sectors) {
        ranges.push_back(addressesOf(sector));
    }
    try {
        // Only the chosen sectors' addresses go into the file; a file error ends the job with its
        // own exit code after the board was read.
        srec::saveImageFile(*image, request_.outputPath, srec::spanOf(ranges));
    } catch (const srec::FileError& error) {
        throw Stop{ExitCode::FileError, "failed", error.what()};
    }
}

void BoardJob::write(const device::SectorMap& map, const std::vector<device::SectorRange>& sectors) {
    if (const std::string problem =
            request_.serial ? placementProblem(*request_.serial, sectors, nullptr) : "";
        !problem.empty()) {
        // Without --force the board is refused before anything is begun or written; with it, a
        // warning is shown and the write goes on.
        if (!request_.force) {
            throw Stop{ExitCode::OperationFailed, "refused",
                       "nothing written: " + problem + " (--force writes anyway)"};
        }
        output_.warning(board_.name(), problem + " (written anyway: --force)");
    }
    if (request_.start != nullptr) {
        // begin() runs only after the placement check, so a refused board never gets a start; on
        // success image_ becomes the board's own image, which the guards and the plan use from
        // here on.
        auto begun = request_.start->begin(sectors);
        if (const auto* refusal = std::get_if<BoardStart::Refusal>(&begun)) {
            throw Stop{refusal->exitCode, "failed", "nothing written: " + refusal->message};
        }
        image_ = std::get<const LoadedImage*>(begun);
    }
    // The guards judge the image that is written: the file with the board's serial number.
    const WriteCheck check =
        checkWrite({map, sectors, *image_, request_.force, request_.words, board_.name()});
    for (const std::string& warning : check.warnings) {
        output_.warning(board_.name(), warning);
    }
    if (!check.refusal.empty()) {
        throw Stop{ExitCode::OperationFailed, "refused", "nothing written: " + check.refusal};
    }
    flash::WritePlan plan = flash::planWrite(sectors, image_->bytes);
    result_.plan = plan;
    result_.imageDigest = digestOf(sectors, request_.image->bytes);
    // A dry run stops with the plan recorded and outcome "planned": nothing is opened, erased or
    // programmed.
    if (request_.dryRun) {
        result_.outcome = "planned";
        return;
    }
    // Set only for a real write, after the plan was stored in the result.
    plan.sequence = flash::Sequence::Lean;
    plan.afterFailedErase = flash::AfterFailedErase::Stop;

    // Progress total: the bytes to program plus, when verifying, the sectors read back; for
    // example 4096 bytes planned over two 2048-byte sectors gives 8192.
    reporter_.planWork(plan.byteCount() + (request_.verifyAfterWrite ? sizeOf(sectors) : 0),
                       ProgressUnit::Bytes);
    std::unique_ptr<srec::FlashImage> readBack;
    flash::WriteRequest job{plan, &image_->bytes, {}, nullptr};
    if (request_.verifyAfterWrite) {
        // The read-back buffer is owned here, so it outlives jobs_.write for the compare below.
        readBack = std::make_unique<srec::FlashImage>();
        job.readBack = sectors;
        job.readBackInto = readBack.get();
        reporter_.setReadVerb("verifying");
    }
    const flash::WriteJobOutcome done = jobs_.write(opener_, job);
    const flash::WriteOutcome& outcome = done.write;
    // A board that never opened is reported before any of the write's numbers are taken into the
    // result.
    if (flash::stoppedAt(outcome.stoppedAt, flash::Step::Opening)) {
        fail("opening the board", outcome.cause);
    }
    // True only when a serial was asked for and every block holding it was programmed, even if the
    // write later stopped short.
    result_.serialWritten = request_.serial && programmedAll(plan, outcome, request_.serial->range());
    result_.bytes += outcome.bytesProgrammed;
    result_.erased = outcome.erased;
    result_.lastBlockProgrammed = outcome.lastBlockProgrammed;
    // interrupted() and fail() throw only after bytes, erase list and last block are recorded, so
    // the result tells how far the write got.
    if (outcome.end == flash::End::Interrupted) {
        interrupted("writing", *outcome.stoppedAt, describeLeftOnBoard(outcome, true));
    }
    if (outcome.end == flash::End::Failed) {
        const flash::StoppedAt& where = *outcome.stoppedAt;
        const std::string left = describeLeftOnBoard(outcome, true);
        switch (where.step) {
            case flash::Step::GettingIdle:
                fail("erasing " + nameOf(where.sector) + ": bringing the loader to dfuIDLE", outcome.cause,
                     std::nullopt, left);
            case flash::Step::Erasing:
                fail("erasing " + nameOf(where.sector), outcome.cause, std::nullopt, left);
            case flash::Step::Programming:
                fail("programming " + nameOf(where.sector), outcome.cause, where.address, left);
            default:
                fail("ending the download", outcome.cause, std::nullopt, left);
        }
    }
    // When the write handed back a read-back, checkRead ends the job if it ended short, and
    // compare then judges its bytes.
    if (done.readBack) {
        checkRead(*done.readBack, "verifying");
        compare(sectors, *readBack);
    }
}

void BoardJob::verify(const std::vector<device::SectorRange>& sectors) {
    auto read = std::make_unique<srec::FlashImage>();
    readBack(sectors, "verifying", *read);
    compare(sectors, *read);
}

void BoardJob::compare(const std::vector<device::SectorRange>& sectors, const srec::FlashImage& read) {
    // Compared against image_, which after a station's start is the board's own image rather than
    // the file.
    const flash::VerifyOutcome outcome = flash::compareSectors(sectors, read, image_->bytes);
    result_.verify = outcome;
    result_.imageDigest = digestOf(sectors, request_.image->bytes);
    // A mismatch ends the job with its own exit code, giving the count, the first differing
    // address, and the bytes expected and read there.
    if (!outcome.matches()) {
        throw Stop{ExitCode::VerifyMismatch, "verify-mismatch",
                   "verify failed: " + std::to_string(outcome.differing) + " of " +
                       std::to_string(outcome.bytesCompared) + " bytes differ from the file; the first at " +
                       hexAddress(outcome.firstAddress) + ": expected " + hexByte(outcome.expected) +
                       "h, read " + hexByte(outcome.actual) + "h. " + mismatchAdvice(sectors, read)};
    }
}

std::string BoardJob::mismatchAdvice(std::span<const device::SectorRange> sectors,
                                     const srec::FlashImage& read) const {
    const std::string simulated =
        request_.simulated ? " (the simulated loader starts every run with fresh boards: what an earlier run "
                             "wrote is not on them)"
                           : "";
    std::size_t given = 0;
    std::size_t differing = 0;
    for (const device::SectorRange& sector : sectors) {
        // Only the addresses the file gives a byte for are counted, both as given and as
        // differing.
        for (std::uint32_t address = sector.start; address < sector.end(); ++address) {
            if (request_.image->given[address]) {
                ++given;
                differing += read[address] != request_.image->bytes[address] ? 1u : 0u;
            }
        }
    }
    const std::string wornFlash = "if the difference stays, the flash is worn or the board faulty.";
    // Most means more than half: 600 differing of 1000 given picks the wrong-file advice, 500 of
    // 1000 does not.
    if (differing * 2 > given) {
        return "Most of the file's bytes differ: check that this is the file for this board, and the board "
               "you meant" +
               simulated + "; if both are right, write the file again; " + wornFlash;
    }
    return "Write the file again" + simulated + "; " + wornFlash;
}

void BoardJob::erase(const std::vector<device::SectorRange>& sectors) {
    const flash::WriteOutcome outcome = jobs_.erase(opener_, sectors);
    if (flash::stoppedAt(outcome.stoppedAt, flash::Step::Opening)) {
        fail("opening the board", outcome.cause);
    }
    result_.erased = outcome.erased;
    // Same order as write: the erase list goes into the result before an interruption or failure
    // throws.
    if (outcome.end == flash::End::Interrupted) {
        interrupted("erasing", *outcome.stoppedAt, describeLeftOnBoard(outcome, false));
    }
    if (outcome.end == flash::End::Failed) {
        const std::string sector = nameOf(outcome.stoppedAt->sector);
        fail(outcome.stoppedAt->step == flash::Step::GettingIdle
                 ? "erasing " + sector + ": bringing the loader to dfuIDLE"
                 : "erasing " + sector,
             outcome.cause, std::nullopt, describeLeftOnBoard(outcome, false));
    }
}

void BoardJob::readBack(std::span<const device::SectorRange> sectors, const std::string& verb,
                        srec::FlashImage& image) {
    reporter_.setReadVerb(verb);
    checkRead(jobs_.read(opener_, sectors, image), verb);
}

void BoardJob::checkRead(const flash::ReadOutcome& outcome, const std::string& verb) {
    result_.bytes += outcome.bytesRead;
    if (outcome.end == flash::End::Interrupted) {
        // A read is interrupted before its file is saved, so reading says none was; verifying says
        // the flash stays unverified.
        interrupted(verb, *outcome.stoppedAt,
                    verb == "reading" ? "No file was saved." : "The flash is not verified.");
    }
    if (outcome.end == flash::End::Failed) {
        switch (outcome.stoppedAt->step) {
            case flash::Step::Opening:
                fail("opening the board", outcome.cause);
            case flash::Step::GettingIdle:
                fail(verb + ": bringing the loader to dfuIDLE", outcome.cause);
            default:
                fail(verb + " " + nameOf(outcome.stoppedAt->sector), outcome.cause,
                     outcome.stoppedAt->address);
        }
    }
}

void BoardJob::fail(const std::string& what, const std::optional<device::Failure>& failure,
                    std::optional<std::uint16_t> address, const std::string& left) {
    // The message runs: what failed, the address if any, the cause, then what was left on the
    // board.
    std::string message = what + " failed";
    if (address) {
        message += " at " + hexAddress(*address);
    }
    message += ": " + describeFailure(failure);
    if (!left.empty()) {
        message += " " + left;
    }
    // The exit code follows the failure; BoardUnavailable alone gives the outcome "unavailable".
    const ExitCode exitCode = exitCodeOfFailure(failure);
    if (const auto* call = failure ? std::get_if<device::CallFailed>(&*failure) : nullptr) {
        result_.failedCall = call->result;
    }
    result_.failedAddress = address;
    throw Stop{exitCode, exitCode == ExitCode::BoardUnavailable ? "unavailable" : "failed", message};
}

void BoardJob::interrupted(const std::string& verb, const flash::StoppedAt& where, const std::string& left) {
    std::string next = nameOf(where.sector);
    // With an address the stop came inside programming or reading; without one, before erasing the
    // sector.
    if (where.address) {
        next = (where.step == flash::Step::Programming ? "programming " : "reading ") +
               hexAddress(*where.address) + " in " + next;
    } else {
        next = "erasing " + next;
    }
    result_.failedAddress = where.address;
    throw Stop{ExitCode::OperationFailed, kInterrupted,
               verb + " was interrupted before " + next + ". " + left};
}

}  // namespace cli
