#include "cli/Program.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <thread>
#include <vector>

#include "BoardJob.h"
#include "BoardList.h"
#include "Doctor.h"
#include "ImageFile.h"
#include "LibraryCodes.h"
#include "Output.h"
#include "cli/ExitCode.h"
#include "vondrel/Version.h"

namespace cli {
namespace {

struct Options {
    bool json = false;
    bool quiet = false;
    std::string simulator;
    std::vector<std::string> boards;
    bool all = false;
    std::string sectors;
    std::string outputPath;
    std::string file;
    std::string base;
    bool noVerify = false;
    bool dryRun = false;
    bool force = false;
};

// A command line that names things this program cannot take.
struct UsageError {
    std::string message;
};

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
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(options.base, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != options.base.size() || value > 0xFFFF) {
        throw UsageError{"--base takes an address from 0 to 0xFFFF, not '" + options.base + "'"};
    }
    return static_cast<std::uint32_t>(value);
}

// The attached boards, or the failure that stops the command.
std::vector<Board> attachedBoards(Output& output, ExitCode& exitCode) {
    BoardListing listing = listBoards();
    if (listing.failure) {
        LibraryCode code = describeCode(listing.failure->code);
        output.error(std::string("cannot list the boards: ") + dfu::nameOf(listing.failure->call) + " gave " +
                     hexCode(code.code) + " " + code.name + ": " + code.meaning + " " + code.remedy);
        exitCode = exitCodeOf(listing.failure->code);
    }
    return listing.boards;
}

ExitCode runList(Output& output) {
    ExitCode exitCode = ExitCode::Done;
    std::vector<Board> boards = attachedBoards(output, exitCode);
    if (boards.empty() && exitCode == ExitCode::Done) {
        output.warning("", "no DFU loader is attached");
    }
    for (const Board& board : boards) {
        output.board(board, nullptr);
    }
    output.summary({}, exitCode, false);
    return exitCode;
}

ExitCode runOnBoards(const JobRequest& request, const Options& options, Output& output,
                     platform::Clock& clock) {
    ExitCode exitCode = ExitCode::Done;
    std::vector<Board> attached = attachedBoards(output, exitCode);
    if (exitCode != ExitCode::Done) {
        output.summary({}, exitCode, false);
        return exitCode;
    }
    BoardSelection selection = selectBoards(attached, options.boards, options.all);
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
            results[slot] = BoardJob(selection.boards[slot], request, output, slot, clock).run();
        });
    }
    threads.clear();
    output.endProgress();
    for (std::size_t slot = 0; slot < results.size(); ++slot) {
        const BoardResult& result = results[slot];
        if (request.command == Command::Info && result.information) {
            output.board(selection.boards[slot], &*result.information);
        }
        output.result(result);
        exitCode = worse(exitCode, result.exitCode);
    }
    output.summary(results, exitCode, request.command != Command::Info);
    return exitCode;
}

ExitCode runBoardCommand(Command command, const Options& options, Output& output, platform::Clock& clock) {
    JobRequest request;
    request.command = command;
    request.sectors = sectorChoiceOf(options);
    request.outputPath = options.outputPath;
    request.verifyAfterWrite = !options.noVerify;
    request.dryRun = options.dryRun;
    request.force = options.force;
    std::optional<std::uint32_t> base = baseOf(options);
    std::unique_ptr<LoadedImage> image;
    if (command == Command::Write || command == Command::Verify) {
        // The file is loaded and checked before any board is touched.
        try {
            image = std::make_unique<LoadedImage>(loadImageFile({options.file, base}));
        } catch (const ImageFileError& error) {
            output.error(error.what());
            output.summary({}, ExitCode::FileError, false);
            return ExitCode::FileError;
        }
        request.image = image.get();
    }
    return runOnBoards(request, options, output, clock);
}

void addBoardOptions(CLI::App& command, Options& options, bool several) {
    if (several) {
        command.add_option("-d,--device", options.boards,
                           "A board by its USB port path (as 'list' prints it) or serial number; give it "
                           "once per board");
        command.add_flag("--all", options.all, "Every attached board, in parallel");
    } else {
        command.add_option("-d,--device", options.boards, "A board by its USB port path or serial number")
            ->expected(1);
    }
}

void addSectorOption(CLI::App& command, Options& options, bool required) {
    CLI::Option* option =
        command.add_option("-s,--sectors", options.sectors, "Sectors: 1, 2 or 1,2 (default: every sector)");
    if (required) {
        option->required()->description("Sectors: 1, 2 or 1,2");
    }
}

}  // namespace

int runProgram(std::span<const char* const> arguments, std::ostream& out, std::ostream& err,
               const ProgramEnvironment& environment) {
    Options options;
    CLI::App app("Reads, writes and verifies the flash of DFU loader boards over USB.", "vondrel-cli");
    app.set_version_flag("--version", "vondrel-cli " VONDREL_VERSION);
    app.footer(kExitCodeHelp);
    app.require_subcommand(1);
    app.fallthrough();
    app.add_flag("--json", options.json, "One JSON object per line on standard output");
    app.add_flag("-q,--quiet", options.quiet, "No progress and no table; errors still go to standard error");
    app.add_option("--simulator", options.simulator,
                   "Run on the simulated loader: 'default' or a device file (as QV8DFU_SIMULATOR)");

    CLI::App* list = app.add_subcommand("list", "The attached loaders, one line each");
    CLI::App* info = app.add_subcommand("info", "Product, version, flash size and sector map of a board");
    addBoardOptions(*info, options, false);
    CLI::App* read = app.add_subcommand("read", "Reads sectors of a board into an S-record file");
    addBoardOptions(*read, options, false);
    addSectorOption(*read, options, false);
    read->add_option("-o,--output", options.outputPath, "The S-record file to write")->required();
    CLI::App* write = app.add_subcommand("write", "Erases sectors, programs a file into them and verifies");
    addBoardOptions(*write, options, true);
    addSectorOption(*write, options, false);
    write->add_option("FILE", options.file, "The image file (.s19, .srec, .mot, .hex, .ihex, .bin)")
        ->required();
    write->add_option("--base", options.base, "The address of a .bin file's first byte");
    write->add_flag("--no-verify", options.noVerify, "Do not read the sectors back after writing");
    write->add_flag("--dry-run", options.dryRun,
                    "Open the boards and check the file, print the plan, erase and program nothing");
    write->add_flag("--force", options.force,
                    "Write even when the file has no data in the sectors, or lacks the information block "
                    "that sector 1 carries");
    CLI::App* verify = app.add_subcommand("verify", "Compares sectors of boards with a file");
    addBoardOptions(*verify, options, true);
    addSectorOption(*verify, options, false);
    verify->add_option("FILE", options.file, "The image file")->required();
    verify->add_option("--base", options.base, "The address of a .bin file's first byte");
    CLI::App* erase = app.add_subcommand("erase", "Erases sectors of boards");
    addBoardOptions(*erase, options, true);
    addSectorOption(*erase, options, true);
    CLI::App* doctor = app.add_subcommand("doctor", "Why a board is not usable, and the fix");

    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help, out, err);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version, out, err);
    } catch (const CLI::ParseError& error) {
        std::vector<const CLI::App*> commands = std::as_const(app).get_subcommands({});
        bool unknownCommand = arguments.size() > 1 && arguments[1][0] != '-' &&
                              std::ranges::none_of(commands, [&](const CLI::App* command) {
                                  return command->get_name() == arguments[1];
                              });
        if (unknownCommand) {
            err << "vondrel-cli: unknown command '" << arguments[1]
                << "'; the commands are list, info, read, write, verify, erase and doctor\n";
        } else {
            err << "vondrel-cli: " << error.what() << '\n';
        }
        err << "Run with --help for more information.\n";
        return exitStatus(ExitCode::Usage);
    }
    if (!options.simulator.empty()) {
        // Read by the device library at its first call, which has not happened yet.
        setenv("QV8DFU_SIMULATOR", options.simulator.c_str(), 1);
    }

    Output output(out, err, {options.json, options.quiet, environment.errorIsTerminal});
    try {
        if (list->parsed()) {
            return exitStatus(runList(output));
        }
        if (doctor->parsed()) {
            return exitStatus(runDoctor(output, systemProbe()));
        }
        const std::pair<CLI::App*, Command> commands[] = {{info, Command::Info},
                                                          {read, Command::Read},
                                                          {write, Command::Write},
                                                          {verify, Command::Verify},
                                                          {erase, Command::Erase}};
        for (const auto& [subcommand, command] : commands) {
            if (subcommand->parsed()) {
                return exitStatus(runBoardCommand(command, options, output, environment.clock));
            }
        }
    } catch (const UsageError& usage) {
        output.error(usage.message);
        output.summary({}, ExitCode::Usage, false);
        return exitStatus(ExitCode::Usage);
    }
    return exitStatus(ExitCode::Usage);
}

}  // namespace cli
