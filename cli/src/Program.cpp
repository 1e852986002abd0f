// SPDX-License-Identifier: MIT
#include "cli/Program.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "AddressText.h"
#include "BoardJob.h"
#include "BoardList.h"
#include "CommandLine.h"
#include "Doctor.h"
#include "DriverCommand.h"
#include "ImageRequest.h"
#include "LibraryCodes.h"
#include "LineCommand.h"
#include "Output.h"
#include "OutputFileCheck.h"
#include "Station.h"
#include "StationRecord.h"
#include "WholeNumberText.h"
#include "cli/ExitCode.h"
#include "cli/ProcessEnvironment.h"
#include "uQV8DFU.h"

namespace cli {
namespace {

std::optional<SectorChoice> sectorChoiceOf(const Options& options) {
    if (options.sectors.empty()) {
        return std::nullopt;
    }
    std::optional<SectorChoice> choice = parseSectors(options.sectors);
    if (!choice) {
        throw UsageError{"-s takes 1, 2 or 1,2, not '" + options.sectors + "'"};
    }
    return choice;
}

std::optional<std::uint32_t> baseOf(const Options& options) {
    if (options.base.empty()) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> base = parseAddress(options.base);
    if (!base || *base > 0xFFFF) {
        throw UsageError{
            "--base takes an address from 0 to 0xFFFF, in decimal or in hexadecimal after 0x, not '" +
            options.base + "'"};
    }
    return base;
}

// --count: a number of boards from 1 to the largest that a 32-bit count holds, as the user types it.
std::optional<std::size_t> countOf(const Options& options) {
    constexpr std::uint64_t kMostBoards = std::numeric_limits<std::uint32_t>::max();
    if (options.count.empty()) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> count = parseWholeNumber(options.count, 1, kMostBoards);
    if (!count) {
        throw UsageError{"--count takes a number of boards from 1 to " + std::to_string(kMostBoards) +
                         " in decimal digits, not '" + options.count + "'"};
    }
    return static_cast<std::size_t>(*count);
}

// The code of a program that a signal stopped: the status a shell gives a process that the signal
// ended (128 + its number), above every code of a board.
ExitCode exitCodeOfSignal(int signal) {
    return static_cast<ExitCode>(exitStatusOfSignal(signal));
}

// The simulated loader's setting ("default" or a device file) when the device library works on it instead
// of USB; empty for USB.
std::string simulatorSetting() {
    const char* setting = std::getenv("QV8DFU_SIMULATOR");
    return setting != nullptr ? setting : "";
}

// The attached boards, or the failure that stops the command.
// The words of the command line make the command that a failure of the simulated loader suggests.
std::vector<Board> attachedBoards(Output& output, ExitCode& exitCode, const CommandWords& words) {
    BoardListing listing = listBoards();
    const std::string simulator = simulatorSetting();
    if (listing.failure && !simulator.empty() && listing.failure->code == QVDFU_ERROR_NOT_AVAILABLE) {
        // The simulated loader starts only from a device file that it can read and take: a file error.
        output.error("the simulated loader cannot start from its device file '" + simulator +
                     "' (the device library's line above says why): correct the file, or use the simulator's "
                     "built-in board: " +
                     words.without("--simulator")
                         .withAfterCommand(optionWords("--simulator", "--simulator", "default"))
                         .text());
        exitCode = ExitCode::FileError;
        return {};
    }
    if (listing.failure) {
        LibraryCode code = describeCode(listing.failure->code);
        output.error(std::string("cannot list the boards: ") + dfu::nameOf(listing.failure->call) + " gave " +
                     hexCode(code.code) + " " + code.name + ": " + code.meaning + " " + code.remedy);
        exitCode = exitCodeOf(listing.failure->code);
    }
    return listing.boards;
}

ExitCode runList(Output& output, const CommandWords& words) {
    ExitCode exitCode = ExitCode::Done;
    std::vector<Board> boards = attachedBoards(output, exitCode, words);
    if (boards.empty() && exitCode == ExitCode::Done) {
        output.warning("", "no DFU loader is attached");
    }
    for (const Board& board : boards) {
        output.board(board, nullptr);
    }
    output.listSummary(boards.size(), exitCode);
    return exitCode;
}

ExitCode runOnBoards(const JobRequest& request, const Options& options, Output& output,
                     const ProgramEnvironment& environment) {
    ExitCode exitCode = ExitCode::Done;
    std::vector<Board> attached = attachedBoards(output, exitCode, options.words);
    if (exitCode != ExitCode::Done) {
        output.summary({}, exitCode, false);
        return exitCode;
    }
    BoardSelection selection = selectBoards(
        attached, {options.boards, options.all, request.command != Command::Read, options.words});
    if (!selection.error.empty()) {
        output.error(selection.error);
        output.summary({}, ExitCode::BoardUnavailable, false);
        return ExitCode::BoardUnavailable;
    }
    std::vector<std::string> names;
    for (const Board& board : selection.boards) {
        names.push_back(board.name());
    }
    output.beginProgress(names);
    // One thread per board, each with its own open device; a board's failure ends only its own thread.
    std::vector<BoardResult> results(selection.boards.size());
    std::vector<std::jthread> threads;
    for (std::size_t slot = 0; slot < selection.boards.size(); ++slot) {
        threads.emplace_back([&, slot] {
            results[slot] =
                BoardJob(selection.boards[slot], request, output, slot, environment.clock,
                         environment.stopSignals ? environment.stopSignals->stopToken() : std::stop_token{})
                    .run();
        });
    }
    threads.clear();
    output.endProgress();
    // Taken once, so that the boards' results, the summary and the exit status tell the same; a first
    // signal that comes later changes none of them.
    const int signal = environment.stopSignals ? environment.stopSignals->firstSignal() : 0;
    if (signal != 0) {
        exitCode = exitCodeOfSignal(signal);
    }
    for (std::size_t slot = 0; slot < results.size(); ++slot) {
        BoardResult& result = results[slot];
        if (signal != 0 && result.outcome == kInterrupted) {
            result.exitCode = exitCodeOfSignal(signal);
        }
        if (request.command == Command::Info && result.information) {
            output.board(selection.boards[slot], &*result.information, selection.boards.size() > 1);
        }
        output.result(result);
        exitCode = worse(exitCode, result.exitCode);
    }
    output.summary(results, exitCode, request.command != Command::Info);
    return exitCode;
}

ExitCode runBoardCommand(Command command, const Options& options, Output& output,
                         const ProgramEnvironment& environment) {
    JobRequest request;
    request.command = command;
    request.sectors = sectorChoiceOf(options);
    request.outputPath = options.outputPath;
    request.verifyAfterWrite = !options.noVerify;
    request.dryRun = options.dryRun;
    request.force = options.force;
    request.words = options.words;
    request.simulated = !simulatorSetting().empty();
    request.imagePath = options.file;
    std::optional<std::uint32_t> base = baseOf(options);
    std::unique_ptr<LoadedImage> image;
    // The files are loaded and checked before any board is touched: the image to write or verify, and
    // whether the file that read saves can be created at all.
    try {
        if (command == Command::Write || command == Command::Verify) {
            image = std::make_unique<LoadedImage>(loadImageFile({options.file, base}));
            request.image = image.get();
        }
        if (command == Command::Read) {
            checkOutputFile(options.outputPath);
        }
    } catch (const srec::FileError& error) {
        output.error(error.what());
        output.summary({}, ExitCode::FileError, false);
        return ExitCode::FileError;
    }
    if (image) {
        if (std::optional<std::string> warning = srec::overwriteWarning(*image)) {
            output.warning("", *warning);
        }
    }
    return runOnBoards(request, options, output, environment);
}

ExitCode runStation(const Options& options, Output& output, const ProgramEnvironment& environment) {
    StationSettings settings;
    settings.image = {options.file, baseOf(options)};
    settings.job.command = Command::Write;
    settings.job.sectors = sectorChoiceOf(options);
    settings.job.verifyAfterWrite = !options.noVerify;
    settings.job.force = options.force;
    settings.job.words = options.words;
    settings.job.simulated = !simulatorSetting().empty();
    settings.job.imagePath = options.file;
    if (!options.serial.empty()) {
        settings.job.serial = SerialNumber::parse(options.serial);
        if (!settings.job.serial) {
            throw UsageError{
                "--serial takes ADDRESS:FORMAT (ADDRESS such as 0xE100 or 57600, FORMAT le16, be16, "
                "le32, be32 or ascii:N with N from 1 to 20, all within the 64 KB address space), "
                "not '" +
                options.serial + "'"};
        }
    }
    if (settings.job.serial && options.serialFile.empty() && options.line.empty()) {
        throw UsageError{
            "--serial takes its numbers from a counter file (--serial-file FILE) or from a line's "
            "database (--line URL): give one of them"};
    }
    settings.serialFile = options.serialFile;
    settings.logPath = options.logPath;
    settings.line = options.line;
    settings.name = options.stationName.empty() ? hostName() : options.stationName;
    settings.count = countOf(options);
    settings.includeAttached = options.includeAttached;
    // The first signal ends the waiting; the second aborts the boards under way instead of the program.
    std::stop_token stop;
    std::stop_token abort;
    if (environment.stopSignals != nullptr) {
        environment.stopSignals->setSecond(StopSignals::Second::Aborts);
        stop = environment.stopSignals->stopToken();
        abort = environment.stopSignals->abortToken();
    }
    return Station(std::move(settings), output, environment.clock, stop, abort).run();
}

ExitCode runCommand(const Options& options, Output& output, const ProgramEnvironment& environment) {
    if (options.command == "list") {
        return runList(output, options.words);
    }
    if (options.command == "doctor") {
        return runDoctor(output, systemProbe(), simulatorSetting());
    }
    if (options.command == "station") {
        return runStation(options, output, environment);
    }
    if (options.command == "line") {
        const ExitCode exitCode = runLineCommand(options, output);
        output.summary({}, exitCode, false);
        return exitCode;
    }
#ifdef _WIN32
    if (options.command == "driver") {
        return runDriver(options, output);
    }
#endif
    for (Command command : {Command::Info, Command::Read, Command::Write, Command::Verify, Command::Erase}) {
        if (options.command == commandName(command)) {
            return runBoardCommand(command, options, output, environment);
        }
    }
    throw UsageError{"unknown command '" + options.command + "'"};
}

int endWithUsageError(Output& output, const UsageError& usage) {
    output.usageError(usage.message);
    output.summary({}, ExitCode::Usage, false);
    return exitStatus(worse(ExitCode::Usage, output.failureCode()));
}

}  // namespace

int runProgram(std::span<const char* const> arguments, std::ostream& out, std::ostream& err,
               const ProgramEnvironment& environment) {
    std::optional<Options> parsed;
    int parseStatus = 0;
    std::ostringstream helpText;
    try {
        parsed = parseCommandLine(arguments, helpText, parseStatus);
    } catch (const UsageError& usage) {
        Output output(out, err, {asksForJson(arguments), false, false});
        return endWithUsageError(output, usage);
    }
    if (!parsed) {
        // --help or --version: their text, and a failure to write it counts as for any output.
        Output output(out, err, {});
        output.text(helpText.str());
        return std::max(parseStatus, exitStatus(output.failureCode()));
    }
    const Options& options = *parsed;
    if (!options.simulator.empty()) {
        // Read by the device library at its first call, which has not happened yet.
        setEnvironmentVariable("QV8DFU_SIMULATOR", options.simulator);
    }

    Output output(out, err, {options.json, options.quiet, environment.errorIsTerminal});
    try {
        const ExitCode commandCode = runCommand(options, output, environment);
        // The boards' work went on when standard output failed; the failure is part of the status.
        return exitStatus(worse(commandCode, output.failureCode()));
    } catch (const UsageError& usage) {
        return endWithUsageError(output, usage);
    }
}

}  // namespace cli
