// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <utility>

#include "cli/ExitCode.h"
#include "vondrel/Version.h"

namespace cli {
namespace {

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

std::optional<Options> parseCommandLine(std::span<const char* const> arguments, std::ostream& out,
                                        std::ostream& err, int& exitCode) {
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

    app.add_subcommand("list", "The attached loaders, one line each");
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
    app.add_subcommand("doctor", "Why a board is not usable, and the fix");
    CLI::App* station = app.add_subcommand(
        "station", "Waits for boards and writes the file on each one plugged in, in parallel");
    addSectorOption(*station, options, false);
    station->add_option("FILE", options.file, "The image file")->required();
    station->add_option("--base", options.base, "The address of a .bin file's first byte");
    station->add_option("--count", options.count, "End after N boards (any outcome); default: until stopped")
        ->check(CLI::PositiveNumber);
    station->add_flag("--include-attached", options.includeAttached,
                      "Write the boards attached at the start too (once each)");
    CLI::Option* serial =
        station->add_option("--serial", options.serial,
                            "Write each board's serial number: ADDRESS:FORMAT, FORMAT le16, be16, le32, "
                            "be32 or ascii:N");
    CLI::Option* serialFile = station->add_option("--serial-file", options.serialFile,
                                                  "The file that holds the next serial number");
    serial->needs(serialFile);
    serialFile->needs(serial);
    station->add_option("--log", options.logPath, "Append one JSON line per board to this file");
    station->add_flag("--no-verify", options.noVerify, "Do not read the sectors back after writing");
    station->add_flag(
        "--force", options.force,
        "Write despite the guards of write, and start although the serial number's place is not "
        "blank or not written");

    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::CallForHelp& help) {
        exitCode = app.exit(help, out, err);
        return std::nullopt;
    } catch (const CLI::CallForVersion& version) {
        exitCode = app.exit(version, out, err);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        std::vector<const CLI::App*> commands = std::as_const(app).get_subcommands({});
        bool unknownCommand = arguments.size() > 1 && arguments[1][0] != '-' &&
                              std::ranges::none_of(commands, [&](const CLI::App* command) {
                                  return command->get_name() == arguments[1];
                              });
        if (unknownCommand) {
            err << "vondrel-cli: unknown command '" << arguments[1]
                << "'; the commands are list, info, read, write, verify, erase, doctor and station\n";
        } else {
            err << "vondrel-cli: " << error.what() << '\n';
        }
        err << "Run with --help for more information.\n";
        exitCode = exitStatus(ExitCode::Usage);
        return std::nullopt;
    }
    options.command = app.get_subcommands().front()->get_name();
    return options;
}

}  // namespace cli
