// SPDX-License-Identifier: MIT
#include "BoardJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "LibraryCodes.h"
#include "device/DeviceInformation.h"
#include "srec/FileError.h"
#include "srec/ImageFile.h"

namespace cli {
namespace {

std::uint64_t sizeOf(const std::vector<SectorRange>& sectors) {
    std::uint64_t bytes = 0;
    for (const SectorRange& range : sectors) {
        bytes += range.size;
    }
    return bytes;
}

// Two upper-case hexadecimal digits; the message adds the "h".
std::string hexByte(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

}  // namespace

BoardJob::BoardJob(const Board& board, const JobRequest& request, Output& output, std::size_t slot,
                   platform::Clock& clock)
    : board_(board),
      request_(request),
      output_(output),
      slot_(slot),
      clock_(clock),
      port_(board.deviceIndex),
      session_(port_, state_.DeviceHandle),
      primitives_(port_, clock_, session_) {
    state_.DeviceHandle.observe(&stats_);
    result_.board = board.name();
    result_.command = request.command;
}

BoardResult BoardJob::run() {
    auto start = std::chrono::steady_clock::now();
    try {
        runCommand();
    } catch (const Stop& stop) {
        result_.exitCode = stop.exitCode;
        result_.outcome = stop.outcome;
        result_.message = stop.message;
    }
    session_.closeSilently();
    result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int call = 0; call < dfu::kCallCount; ++call) {
        result_.requests.at(static_cast<std::size_t>(call)) = stats_.count(static_cast<dfu::Call>(call));
    }
    result_.roundTrips = stats_.roundTrips();
    result_.announcedPollMs = static_cast<double>(stats_.announcedPollTimeouts().count());
    result_.waitedMs = std::chrono::duration<double, std::milli>(clock_.waited()).count();
    return result_;
}

void BoardJob::runCommand() {
    showProgress("reading information", 0, 0);
    SectorMap map = readInformation();
    if (request_.command == Command::Info) {
        return;
    }
    std::vector<SectorRange> ticked = tickedSectors(map);
    switch (request_.command) {
        case Command::Read:
            readSectors(ticked);
            break;
        case Command::Write:
            write(ticked);
            break;
        case Command::Verify:
            verify(ticked);
            break;
        case Command::Erase:
            erase(ticked);
            break;
        case Command::Info:
            break;
    }
    showProgress("done", 1, 1);
}

SectorMap BoardJob::readInformation() {
    device::DeviceInformation information(port_, session_, state_);
    information.ReadDeviceInfo();
    if (!port_.sectorOffered(device::Sector::One)) {
        fail("reading the board's information");
    }
    // A flash size out of range is reported and taken as the default, as the window does.
    if (information.flashSizeDefaulted()) {
        output_.warning(board_.name(), port_.messages());
    }
    SectorMap map;
    if (port_.sectorOffered(device::Sector::Two)) {
        map.sector2 = SectorRange{device::Sector::Two, state_.Sector2Start, state_.Sector2Size};
    }
    result_.information =
        BoardInformation{port_.info(device::InfoField::Product), port_.info(device::InfoField::Version),
                         port_.info(device::InfoField::Size), map};
    return map;
}

std::vector<SectorRange> BoardJob::tickedSectors(const SectorMap& map) {
    TickedSectors ticked = tickSectors(map, request_.sectors);
    if (!ticked.error.empty()) {
        throw Stop{ExitCode::Usage, "failed", ticked.error};
    }
    return ticked.sectors;
}

void BoardJob::readSectors(const std::vector<SectorRange>& ticked) {
    auto image = std::make_unique<srec::FlashImage>();
    image->fill(0xFF);
    uploadSectors(ticked, "reading", [&image](std::uint16_t address, const flash::Block& block) {
        std::ranges::copy(block, image->begin() + address);
    });
    // The sectors are adjacent: the file covers them from the lowest to the highest address.
    std::vector<srec::AddressRange> read;
    for (const SectorRange& range : ticked) {
        read.push_back(addressesOf(range));
    }
    try {
        srec::saveImageFile(*image, request_.outputPath, srec::spanOf(read));
    } catch (const srec::FileError& error) {
        throw Stop{ExitCode::FileError, "failed", error.what()};
    }
}

void BoardJob::write(const std::vector<SectorRange>& ticked) {
    WritePlan plan = planWrite(ticked, *request_.image, request_.force);
    for (const std::string& warning : plan.warnings) {
        output_.warning(board_.name(), warning);
    }
    if (!plan.refusal.empty()) {
        throw Stop{ExitCode::OperationFailed, "refused", "nothing written: " + plan.refusal};
    }
    if (request_.dryRun) {
        result_.outcome = "planned";
        result_.plan = plan.describe();
        return;
    }
    program(plan);
    if (request_.verifyAfterWrite) {
        verify(ticked);
    }
}

void BoardJob::program(const WritePlan& plan) {
    openBoard();
    const std::uint64_t total = plan.byteCount();
    std::uint64_t programmed = 0;
    for (const WritePlan::SectorWork& sector : plan.work) {
        const std::string name = nameOf(sector.range);
        const std::string phase = "programming " + name;
        showProgress("erasing " + name, programmed, total);
        enterIdle("erasing " + name);
        if (!primitives_.EraseSector(static_cast<std::uint8_t>(sector.range.sector))) {
            fail("erasing " + name);
        }
        for (std::uint16_t address : sector.blocks) {
            flash::Block block;
            std::copy_n(request_.image->bytes.begin() + address, block.size(), block.begin());
            if (!primitives_.ProgramBlock(block, address)) {
                fail(phase, address);
            }
            programmed += block.size();
            showProgress(phase, programmed, total);
        }
    }
    result_.bytes += programmed;
    // USB DFU 1.0: an abort leads from dfuDNLOAD-IDLE back to dfuIDLE and ends the download sequence.
    if (!session_.abort()) {
        fail("ending the download");
    }
    session_.CloseDevice();
}

void BoardJob::verify(const std::vector<SectorRange>& ticked) {
    VerifyOutcome outcome;
    uploadSectors(ticked, "verifying", [&](std::uint16_t address, const flash::Block& block) {
        outcome.compare(address, block.data(), block.size(), request_.image->bytes);
    });
    result_.verify = outcome;
    if (!outcome.matches()) {
        throw Stop{ExitCode::VerifyMismatch, "verify-mismatch",
                   "verify failed: " + std::to_string(outcome.differing) + " of " +
                       std::to_string(outcome.bytesCompared) + " bytes differ from the file; the first at " +
                       hexAddress(outcome.firstAddress) + ": expected " + hexByte(outcome.expected) +
                       "h, read " + hexByte(outcome.actual) +
                       "h. Write the file again; if the difference stays, the flash is worn or the "
                       "board faulty."};
    }
}

void BoardJob::erase(const std::vector<SectorRange>& ticked) {
    openBoard();
    for (const SectorRange& range : ticked) {
        const std::string name = nameOf(range);
        showProgress("erasing " + name, 0, 0);
        enterIdle("erasing " + name);
        if (!primitives_.EraseSector(static_cast<std::uint8_t>(range.sector))) {
            fail("erasing " + name);
        }
    }
    session_.CloseDevice();
}

void BoardJob::uploadSectors(
    const std::vector<SectorRange>& ticked, const std::string& verb,
    const std::function<void(std::uint16_t address, const flash::Block& block)>& onBlock) {
    openBoard();
    enterIdle(verb);
    const std::uint64_t total = sizeOf(ticked);
    std::uint64_t done = 0;
    for (const SectorRange& range : ticked) {
        const std::string phase = verb + " " + nameOf(range);
        for (std::uint32_t next = range.start; next < range.end(); next += device::kBlockSize) {
            const auto address = static_cast<std::uint16_t>(next);
            flash::Block block{};
            if (!session_.upload(block, address)) {
                fail(phase, address);
            }
            onBlock(address, block);
            done += block.size();
            result_.bytes += block.size();
            showProgress(phase, done, total);
        }
    }
    session_.CloseDevice();
}

void BoardJob::openBoard() {
    port_.clearMessages();
    if (!session_.open(board_.deviceIndex)) {
        fail("opening the board");
    }
}

void BoardJob::enterIdle(const std::string& what) {
    if (!session_.EnterIdleState()) {
        fail(what + ": bringing the loader to dfuIDLE");
    }
}

void BoardJob::fail(const std::string& what, std::optional<std::uint16_t> address) {
    std::string message = what + " failed";
    if (address) {
        message += " at " + hexAddress(*address);
    }
    ExitCode exitCode = ExitCode::OperationFailed;
    std::optional<dfu::Result> failure = stats_.lastFailure();
    if (failure) {
        LibraryCode code = describeCode(failure->code);
        message += ": " + std::string(dfu::nameOf(failure->call)) + " gave " + hexCode(code.code) + " " +
                   code.name + ": " + code.meaning + " " + code.remedy;
        exitCode = exitCodeOf(failure->code);
    } else {
        // The loader answered, but not as the protocol requires: the device code's check says how.
        std::string said = port_.messages();
        message +=
            (said.empty() ? std::string(": the loader is not in the state the request needs") : ": " + said) +
            ". Run the command again; if it persists, reset the board.";
    }
    session_.closeSilently();
    result_.failedCall = failure;
    result_.failedAddress = address;
    throw Stop{exitCode, exitCode == ExitCode::BoardUnavailable ? "unavailable" : "failed", message};
}

void BoardJob::showProgress(const std::string& phase, std::uint64_t done, std::uint64_t total) {
    output_.progress(slot_, phase, done, total);
}

}  // namespace cli
