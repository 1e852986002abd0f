// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string_view>
#include <utility>

#include "cli/ExitCode.h"
#include "vondrel/Version.h"

namespace cli {
namespace {

// Refuses an empty or blank value: an option given with nothing (a script's empty variable) must not
// count as an option left out, which would mean every sector or the real USB boards.
CLI::Validator notBlank(const std::string& expected) {
    return CLI::Validator(
        [expected](const std::string& value) {
            const bool blank = value.find_first_not_of(" \t\r\n") == std::string::npos;
            return blank ? "takes " + expected + ", not an empty value" : std::string();
        },
        "");
}

void addBoardOptions(CLI::App& command, Options& options, bool several) {
    const char* boardValue = "a USB port path or a serial number";
    if (several) {
        // One value per -d, so that the FILE after it is not taken for a board.
        CLI::Option* device =
            command
                .add_option("-d,--device", options.boards,
                            "A board by its USB port path (as 'list' prints it) or serial number; give it "
                            "once per board")
                ->allow_extra_args(false)
                ->check(notBlank(boardValue));
        command.add_flag("--all", options.all, "Every attached board, in parallel")->excludes(device);
    } else {
        command.add_option("-d,--device", options.boards, "A board by its USB port path or serial number")
            ->expected(1)
            ->check(notBlank(boardValue));
    }
}

void addSectorOption(CLI::App& command, Options& options, bool required) {
    CLI::Option* option =
        command.add_option("-s,--sectors", options.sectors, "Sectors: 1, 2 or 1,2 (default: every sector)")
            ->check(notBlank("1, 2 or 1,2"));
    if (required) {
        option->required()->description("Sectors: 1, 2 or 1,2");
    }
}

// The word that names the command: the first argument that is neither an option nor the value of the
// one option before the command that takes a value (--simulator). Empty when there is none.
std::string_view commandWord(std::span<const char* const> arguments) {
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::string_view argument(arguments[at]);
        if (argument == "--simulator") {
            ++at;
        } else if (!argument.starts_with('-')) {
            return argument;
        }
    }
    return {};
}

}  // namespace

std::optional<Options> parseCommandLine(std::span<const char* const> arguments, std::ostream& out,
                                        int& exitCode) {
    Options options;
    CLI::App app("Reads, writes and verifies the flash of DFU loader boards over USB.", "vondrel-cli");
    app.set_version_flag("--version", "vondrel-cli " VONDREL_VERSION);
    app.footer(kExitCodeHelp);
    app.require_subcommand(1);
    app.fallthrough();
    app.add_flag("--json", options.json, "One JSON object per line on standard output");
    app.add_flag("-q,--quiet", options.quiet, "No progress and no table; errors still go to standard error");
    app.add_option("--simulator", options.simulator,
                   "Run on the simulated loader: 'default' or a device file (as QV8DFU_SIMULATOR)")
        ->check(notBlank("'default' or a device file"));

    app.add_subcommand("list", "The attached loaders, one line each");
    CLI::App* info = app.add_subcommand("info", "Product, version, flash size and sector map of a board");
    addBoardOptions(*info, options, false);
    CLI::App* read = app.add_subcommand("read", "Reads sectors of a board into an S-record file");
    addBoardOptions(*read, options, false);
    addSectorOption(*read, options, false);
    read->add_option("-o,--output", options.outputPath, "The S-record file to write")
        ->required()
        ->check(notBlank("the name of the S-record file to write"));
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
        ->check(notBlank("a number of boards"));
    station->add_flag("--include-attached", options.includeAttached,
                      "Write the boards attached at the start too (once each)");
    CLI::Option* serial =
        station->add_option("--serial", options.serial,
                            "Write each board's serial number: ADDRESS:FORMAT, FORMAT le16, be16, le32, "
                            "be32 or ascii:N");
    CLI::Option* serialFile =
        station->add_option("--serial-file", options.serialFile, "The file that holds the next serial number")
            ->check(notBlank("the name of the serial number file"));
    serial->needs(serialFile);
    serialFile->needs(serial);
    station
        ->add_option("--log", options.logPath,
                     "Record each board in this file (JSON lines): before it is touched, and its result")
        ->check(notBlank("the name of the record file"));
    station->add_flag("--no-verify", options.noVerify, "Do not read the sectors back after writing");
    station->add_flag(
        "--force", options.force,
        "Write despite the guards of write, and start although the serial number's place is not "
        "blank or not written");

    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::CallForHelp& help) {
        exitCode = app.exit(help, out);
        return std::nullopt;
    } catch (const CLI::CallForVersion& version) {
        exitCode = app.exit(version, out);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        std::vector<const CLI::App*> commands = std::as_const(app).get_subcommands({});
        const std::string_view word = commandWord(arguments);
        bool unknownCommand = !word.empty() && std::ranges::none_of(commands, [&](const CLI::App* command) {
            return command->get_name() == word;
        });
        if (unknownCommand) {
            throw UsageError{
                "unknown command '" + std::string(word) +
                "'; the commands are list, info, read, write, verify, erase, doctor and station"};
        }
        throw UsageError{error.what()};
    }
    options.command = app.get_subcommands().front()->get_name();
    return options;
}

bool asksForJson(std::span<const char* const> arguments) {
    // Every argument after the program's name up to "--", which ends the options.
    for (const char* argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
        const std::string_view text(argument);
        if (text == "--") {
            return false;
        }
        if (text == "--json") {
            return true;
        }
    }
    return false;
}

}  // namespace cli
