// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "cli/ExitCode.h"
#include "vondrel/Version.h"

namespace cli {
namespace {

// Refuses an empty or blank value: an option given with nothing (a script's empty variable) must not
// count as an option left out, which would mean every sector or the real USB boards.
CLI::Validator notBlank(const std::string& expected) {
    // CLI11 takes an empty returned string as success and any other string as the error message;
    // the empty description adds nothing to the help text.
    return CLI::Validator(
        [expected](const std::string& value) {
            // An empty value counts as blank too, since find_first_not_of on an empty string
            // returns npos.
            const bool blank = value.find_first_not_of(" \t\r\n") == std::string::npos;
            return blank ? "takes " + expected + ", not an empty value" : std::string();
        },
        "");
}

void addBoardOptions(CLI::App& command, Options& options, bool several) {
    const char* boardValue = "a USB port path or a serial number";
    // Commands that can run on several boards take -d repeatedly plus --all; read gets a single -d
    // and no --all.
    if (several) {
        // One value per -d, so that the FILE after it is not taken for a board.
        CLI::Option* device =
            command
                .add_option("-d,--device", options.boards,
                            "A board by its USB port path (as 'list' prints it) or serial number; give it "
                            "once per board")
                ->allow_extra_args(false)
                ->check(notBlank(boardValue));
        // excludes makes --all given together with -d a parse error, rather than letting one
        // override the other.
        command.add_flag("--all", options.all, "Every attached board, in parallel")->excludes(device);
    } else {
        // expected(1) gives -d at most one value here, which explainRefusal checks through
        // get_expected_max when -d is repeated.
        command.add_option("-d,--device", options.boards, "A board by its USB port path or serial number")
            ->expected(1)
            ->check(notBlank(boardValue));
    }
}

// Without -s, read and erase take every sector the board has; write, verify and the station the
// sectors that the file has data in.
enum class SectorDefault { EveryOne, FileData, None };

void addSectorOption(CLI::App& command, Options& options, SectorDefault sectorDefault) {
    const char* help = sectorDefault == SectorDefault::EveryOne
                           ? "Sectors: 1, 2 or 1,2 (default: every sector)"
                       : sectorDefault == SectorDefault::FileData
                           ? "Sectors: 1, 2 or 1,2 (default: the sectors that the file has data in)"
                           : "Sectors: 1, 2 or 1,2";
    CLI::Option* option =
        command.add_option("-s,--sectors", options.sectors, help)->check(notBlank("1, 2 or 1,2"));
    // With no default sectors, the parser refuses the command when -s is left out.
    if (sectorDefault == SectorDefault::None) {
        option->required();
    }
}

// Under every command's options: the program's own options, which every command takes before or after
// its name, the simulated boards' one surprise, and the exit codes.
const std::string kCommandFooter = std::string(
                                       "Options of every command, before or after its name:\n"
                                       "  --json             one JSON object per line on standard output\n"
                                       "  -q, --quiet        no progress and no table\n"
                                       "  --simulator SPEC   the simulated loader ('default' or a device "
                                       "file) instead of USB;\n"
                                       "                     every run starts with fresh simulated boards: "
                                       "what one run\n"
                                       "                     writes, the next run does not find\n\n") +
                                   kExitCodeHelp;

// The option of this name ("-d", "--device") of the command (or of the program itself), if it has one.
const CLI::Option* optionOf(const CLI::App& app, const std::string& name) {
    // Only named options are searched; positionals are skipped, so a word cannot match one by its
    // name, such as FILE or URL.
    for (const CLI::Option* option : app.get_options()) {
        if (!option->get_positional() && option->check_name(name)) {
            return option;
        }
    }
    return nullptr;
}

// The command of this name, if there is one.
const CLI::App* commandNamed(const CLI::App& app, const std::string& name) {
    // get_subcommands with an empty filter lists every command defined, in the order added; the
    // call without arguments lists only those the parse matched.
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == name) {
            return command;
        }
    }
    return nullptr;
}

// The commands that have an option of this name.
std::vector<const CLI::App*> commandsWith(const CLI::App& app, const std::string& name) {
    std::vector<const CLI::App*> found;
    // Kept in definition order, so a caller taking front() gets the earliest command added with
    // that option.
    for (const CLI::App* command : app.get_subcommands({})) {
        if (optionOf(*command, name) != nullptr) {
            found.push_back(command);
        }
    }
    return found;
}

bool looksLikeOption(const std::string& text) {
    // A dash followed by a digit is a value, not an option: '-5' is a number and '-s' an option; a
    // lone '-' is not an option either.
    return text.size() > 1 && text.front() == '-' && !(text[1] >= '0' && text[1] <= '9');
}

// "--sectors=2" and "-s2" give their value in the same word; the option's name is "--sectors" or "-s".
std::string optionName(const std::string& text) {
    // '--sectors=2' gives '--sectors', '--all' stays whole because find returns npos, and '-s2'
    // gives '-s'.
    return text.starts_with("--") ? text.substr(0, text.find('=')) : text.substr(0, 2);
}

bool givesValueInWord(const std::string& text) {
    // A short option longer than two characters carries its value, so '-s2' is true and '-s'
    // false; a long option carries one only after '='.
    return text.starts_with("--") ? text.find('=') != std::string::npos : text.size() > 2;
}

// The words of the command line as the parser's options define them: the command, each option with its
// value (by the option's long name), the positional arguments. An option that no command knows is kept
// with its name as typed.
CommandWords scanWords(std::span<const char* const> arguments, const CLI::App& app) {
    // Walks the arguments from index 1, leaving out the program's name.
    std::vector<CommandWords::Word> words;
    const CLI::App* command = nullptr;
    bool positionalsOnly = false;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::string text(arguments[at]);
        if (positionalsOnly || !looksLikeOption(text)) {
            // Only the first word that names a command becomes the command; a later one, as 'info'
            // in 'write info', stays a positional such as FILE.
            const bool names = command == nullptr && commandNamed(app, text) != nullptr;
            if (names) {
                command = commandNamed(app, text);
            }
            words.push_back({text, "", names, false});
            continue;
        }
        // '--' passes looksLikeOption, so it is caught here; every word after it is positional.
        if (text == "--") {
            positionalsOnly = true;
            words.push_back({text, "", false, false});
            continue;
        }
        const std::string name = optionName(text);
        // The name is looked up in the command's options, then the program's, then in the first
        // command that has it, so an option placed before its command or given to the wrong one
        // still gets its long name.
        const CLI::Option* option = command != nullptr ? optionOf(*command, name) : nullptr;
        if (option == nullptr) {
            option = optionOf(app, name);
        }
        if (option == nullptr) {
            const std::vector<const CLI::App*> owners = commandsWith(app, name);
            option = owners.empty() ? nullptr : optionOf(*owners.front(), name);
        }
        const std::string longName = option != nullptr ? option->get_name() : name;
        words.push_back({text, longName, false, false});
        // A value in its own word is taken only by an option that needs one, so flags never
        // swallow the next word: '-s 2' gives an option word and a value word '2', both under
        // --sectors.
        if (option != nullptr && option->get_expected_min() > 0 && !givesValueInWord(text) &&
            at + 1 < arguments.size()) {
            words.push_back({arguments[++at], longName, false, true});
        }
    }
    return CommandWords(std::move(words));
}

const CommandWords::Word* commandWordOf(const CommandWords& words) {
    // The first word flagged as a command, or null when no word named one.
    auto found = std::ranges::find_if(words.words(), &CommandWords::Word::command);
    return found == words.words().end() ? nullptr : &*found;
}

// What the user typed for the option: "-s" where it was given as -s.
std::string typedName(const CommandWords& words, const std::string& option) {
    for (const CommandWords::Word& word : words.words()) {
        // Value words carry the option's name too, so they are skipped; the first occurrence
        // decides, and the long name is the fallback.
        if (word.option == option && !word.value) {
            return optionName(word.text);
        }
    }
    return option;
}

// Both sectors when -s was given twice, as "1,2" names them.
std::string unitedSectors(const std::vector<std::string>& values) {
    bool one = false;
    bool two = false;
    // Each value is scanned for the digits alone: '1' and '2' give '1,2', as do '1,2' and '1'.
    for (const std::string& value : values) {
        one = one || value.find('1') != std::string::npos;
        two = two || value.find('2') != std::string::npos;
    }
    return one && two ? "1,2" : one ? "1" : "2";
}

// The values that each option was given, by its long name, in order.
std::vector<std::string> valuesOf(const CommandWords& words, const std::string& option) {
    std::vector<std::string> values;
    const std::vector<CommandWords::Word>& all = words.words();
    for (std::size_t at = 0; at < all.size(); ++at) {
        if (all[at].option != option || all[at].value) {
            continue;
        }
        // Attached values are cut from the word: '--sectors=1' gives '1', '-s2' gives '2'; a
        // separate value is the next word only if scanWords marked it a value, so an option at the
        // end with none adds nothing.
        if (givesValueInWord(all[at].text)) {
            const std::string& text = all[at].text;
            values.push_back(text.starts_with("--") ? text.substr(text.find('=') + 1) : text.substr(2));
        } else if (at + 1 < all.size() && all[at + 1].value) {
            values.push_back(all[at + 1].text);
        }
    }
    return values;
}

// "list, info and read": the commands' names in the order they were added.
std::string namesOf(const std::vector<const CLI::App*>& commands) {
    std::string names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // The separator is ', ' between names and ' and ' before the last: three names give 'list,
        // info and read', one name stands alone.
        names += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i]->get_name();
    }
    return names;
}

// Says in the program's words what is wrong with a command line that the parser refused, and what to
// type instead; nothing when the parser's own message is the best there is.
std::optional<std::string> explainRefusal(const CommandWords& words, const CLI::App& app) {
    const CommandWords::Word* commandWord = commandWordOf(words);
    const CLI::App* command = commandWord != nullptr ? commandNamed(app, commandWord->text) : nullptr;
    // Becomes false at the command word, so an option met while it is true was placed before the
    // command.
    bool beforeCommand = true;
    for (const CommandWords::Word& word : words.words()) {
        if (word.command) {
            beforeCommand = false;
            continue;
        }
        // Values and positionals have nothing to check, except that a positional met when no word
        // named a command is reported as an unknown command.
        if (word.value || word.option.empty()) {
            if (command == nullptr && word.option.empty() && word.text != "--") {
                return "unknown command '" + word.text + "'; the commands are " +
                       namesOf(app.get_subcommands({}));
            }
            continue;
        }
        const std::string name = optionName(word.text);
        if (optionOf(app, name) != nullptr) {
            continue;  // the program's own options go anywhere
        }
        const std::vector<const CLI::App*> owners = commandsWith(app, name);
        // An option that neither the program nor any command defines is unknown; -V and -v get a
        // pointer to --version.
        if (owners.empty()) {
            std::string hint = name == "-V" || name == "-v" ? ": --version prints the version" : "";
            return "unknown option '" + name + "'" + hint;
        }
        if (command == nullptr) {
            continue;  // said below: no command
        }
        // The option belongs to other commands but not to this one, as in 'info takes no -o'; read
        // with --all also explains how to name its one board.
        if (optionOf(*command, name) == nullptr) {
            std::string text = command->get_name() + " takes no " + name;
            if (command->get_name() == "read" && word.option == "--all") {
                text += ": read saves one board to one file; name the board with -d BOARD (" +
                        words.otherCommand("list", {}).text() + " shows the boards)";
            }
            return text;
        }
        if (beforeCommand) {
            // Moved after the command, as the command's own option.
            CommandWords moved = words.without(word.option);
            // The option's own words, its name and any value word, since scanWords gives both the
            // option's long name; they are put back after the command.
            std::vector<CommandWords::Word> own;
            for (const CommandWords::Word& optionWord : words.words()) {
                if (optionWord.option == word.option) {
                    own.push_back(optionWord);
                }
            }
            return name + " is an option of " + command->get_name() +
                   " and goes after it: " + moved.withAfterCommand(own).text();
        }
    }
    // Reaching here without a command means every word checked out but none named a command.
    if (command == nullptr) {
        return "no command given; the commands are " + namesOf(app.get_subcommands({})) + " (" +
               words.otherCommand("list", {}).text() + " shows the attached boards)";
    }
    // Options given several times though they take at most one value: '-s 1 -s 2' gives '-s
    // (--sectors) is given 2 times; give it once' and a suggested line.
    for (const CLI::Option* option : command->get_options()) {
        const std::vector<std::string> values = valuesOf(words, option->get_name());
        if (values.size() < 2 || option->get_expected_max() > 1) {
            continue;
        }
        const std::string typed = typedName(words, option->get_name());
        std::string text = typed + (typed == option->get_name() ? "" : " (" + option->get_name() + ")") +
                           " is given " + std::to_string(values.size()) + " times; give it once";
        if (option->get_name() == "--device" && command->get_name() == "read") {
            text += ": this command saves one board into one file, so read each board with its own command";
        }
        // For -s the suggestion drops every -s and puts one after the command holding the union of
        // the values, such as -s 1,2.
        if (option->get_name() == "--sectors") {
            text += ": " + words.without("--sectors")
                               .withAfterCommand(optionWords("--sectors", typed, unitedSectors(values)))
                               .text();
        }
        return text;
    }
    // read without -o but with a positional word: that word is taken as the file meant, every copy
    // of it is dropped, and it returns after the command as -o's value.
    if (command->get_name() == "read" && valuesOf(words, "--output").empty()) {
        for (const CommandWords::Word& word : words.words()) {
            if (!word.command && word.option.empty()) {
                const CommandWords::Word stray = word;
                return "read saves the sectors into the file that -o names: " +
                       words
                           .without([&](const CommandWords::Word& other) {
                               return !other.command && other.option.empty() && other.text == stray.text;
                           })
                           .withAfterCommand(optionWords("--output", "-o", stray.text))
                           .text();
            }
        }
    }
    // Nothing recognised: the caller falls back on the parser's own message.
    return std::nullopt;
}

// vondrel-cli line: a production line's database.
void addLineCommand(CLI::App& app, Options& options) {
    // On Windows the help text gains a note by string literal concatenation; the command is still
    // defined there.
    CLI::App* line = app.add_subcommand("line",
                                        "Sets up and reads a production line's database (PostgreSQL)"
#ifdef _WIN32
                                        "; this build has no line support"
#endif
    );
    // Exactly one of init, sync and report must follow line.
    line->require_subcommand(1);
    // The database address is the same required positional URL in each of the three actions.
    const auto addAddress = [&options](CLI::App& command) {
        command
            .add_option("URL", options.line,
                        "The line's database: a postgresql:// URL or a libpq connection string, without its "
                        "password (that comes from ~/.pgpass or the file that PGPASSFILE names)")
            ->required()
            ->check(notBlank("a postgresql:// URL or a connection string"));
    };
    CLI::App* init =
        line->add_subcommand("init", "Makes the line's schema: its serial numbers and its table of boards");
    addAddress(*init);
    init->add_option("--first", options.first, "The line's first serial number (default 1)")
        ->check(notBlank("a number"));
    init->add_option("--last", options.last, "The line's last serial number (default: the largest there is)")
        ->check(notBlank("a number"));
    CLI::App* sync = line->add_subcommand(
        "sync", "Writes the outcomes that a station's --log holds and the line's database lacks");
    // sync's LOG is added before its URL, so LOG comes first among its positionals.
    sync->add_option("LOG", options.logPath, "The station's record file")
        ->required()
        ->check(notBlank("a file"));
    addAddress(*sync);
    CLI::App* report = line->add_subcommand(
        "report",
        "Boards done, failed, interrupted and unknown, per station and in total; the serial numbers "
        "used; each failure");
    addAddress(*report);
    report
        ->add_option("--since", options.since,
                     "Count the boards started at this time or later (such as 2026-03-01, '2026-03-01 08:00' "
                     "or today)")
        ->check(notBlank("a time"));
}

}  // namespace

// Returns nothing after help or version, with exitCode set and the text written to out; throws
// UsageError for a refused command line; otherwise the parsed options with the line's words.
std::optional<Options> parseCommandLine(std::span<const char* const> arguments, std::ostream& out,
                                        int& exitCode) {
    Options options;
    CLI::App app("Reads, writes and verifies the flash of DFU loader boards over USB.", "vondrel-cli");
    app.set_version_flag("--version", "vondrel-cli " VONDREL_VERSION);
    // The program's help shows only the exit codes; each command gets the longer footer set below.
    app.footer(kExitCodeHelp);
    // Exactly one command; fallthrough hands options the command does not know, such as --json
    // after its name, up to the program.
    app.require_subcommand(1);
    app.fallthrough();
    app.add_flag("--json", options.json, "One JSON object per line on standard output");
    app.add_flag("-q,--quiet", options.quiet, "No progress and no table; errors still go to standard error");
    app.add_option("--simulator", options.simulator,
                   "Run on the simulated loader: 'default' (one 16 KB board) or a device file (as "
                   "QV8DFU_SIMULATOR); every run starts with fresh simulated boards")
        ->check(notBlank("'default' or a device file"));

    // list and doctor take no options of their own.
    app.add_subcommand("list", "The attached loaders, one line each");
    CLI::App* info =
        app.add_subcommand("info", "Product, version, flash size and sector map of boards (one line each)");
    addBoardOptions(*info, options, true);
    CLI::App* read = app.add_subcommand("read", "Reads sectors of a board into an S-record file");
    // read alone takes one board, so it has no --all.
    addBoardOptions(*read, options, false);
    addSectorOption(*read, options, SectorDefault::EveryOne);
    read->add_option("-o,--output", options.outputPath, "The S-record file to write")
        ->required()
        ->check(notBlank("the name of the S-record file to write"));
    CLI::App* write = app.add_subcommand("write", "Erases sectors, programs a file into them and verifies");
    addBoardOptions(*write, options, true);
    addSectorOption(*write, options, SectorDefault::FileData);
    write->add_option("FILE", options.file, "The image file (.s19, .srec, .mot, .hex, .ihex, .bin)")
        ->required();
    write->add_option("--base", options.base, "The address of a .bin file's first byte");
    write->add_flag("--no-verify", options.noVerify, "Do not read the sectors back after writing");
    write->add_flag("--dry-run", options.dryRun,
                    "Open the boards and check the file, print the plan, erase and program nothing");
    write->add_flag("--force", options.force,
                    "Write although a guard refuses: the file has no data in the sectors, lacks the "
                    "information block that sector 1 carries, or has data outside the board's sectors");
    CLI::App* verify = app.add_subcommand("verify", "Compares sectors of boards with a file");
    addBoardOptions(*verify, options, true);
    addSectorOption(*verify, options, SectorDefault::FileData);
    verify->add_option("FILE", options.file, "The image file")->required();
    verify->add_option("--base", options.base, "The address of a .bin file's first byte");
    CLI::App* erase = app.add_subcommand("erase", "Erases sectors of boards");
    addBoardOptions(*erase, options, true);
    addSectorOption(*erase, options, SectorDefault::None);
    app.add_subcommand("doctor", "Why a board is not usable, and the fix");
    CLI::App* station = app.add_subcommand(
        "station", "Waits for boards and writes the file on each one plugged in, in parallel");
    addSectorOption(*station, options, SectorDefault::FileData);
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
    // --serial-file is refused without --serial, and refused together with --line.
    serialFile->needs(serial);
    CLI::Option* line =
        station
            ->add_option("--line", options.line,
                         "Take the serial numbers from the line's database (a postgresql:// URL or a libpq "
                         "connection string, without its password) and record each board there"
#ifdef _WIN32
                         "; this build has no line support"
#endif
                         )
            ->check(notBlank("a postgresql:// URL or a connection string"));
    serialFile->excludes(line);
    station
        ->add_option("--station", options.stationName,
                     "The station's name in its records (default: the computer's name)")
        ->check(notBlank("a name for the station"));
    station
        ->add_option("--log", options.logPath,
                     "Record each board in this file (JSON lines): before it is touched, and its result; "
                     "with --line, a local copy of the line's records")
        ->check(notBlank("the name of the record file"));
    station->add_flag("--no-verify", options.noVerify, "Do not read the sectors back after writing");
    station->add_flag(
        "--force", options.force,
        "Write despite the guards of write, and start although the serial number's place is not "
        "blank or not written");

    addLineCommand(app, options);

#ifdef _WIN32
    // The driver command exists only in Windows builds and also needs exactly one action.
    CLI::App* driver = app.add_subcommand(
        "driver", "Binds loaders to WinUSB with a driver package signed on this computer (as administrator)");
    driver->require_subcommand(1);
    CLI::App* install = driver->add_subcommand(
        "install", "Binds the loaders plugged in without WinUSB, or those that -d and --id name");
    install
        ->add_option("-d,--device", options.boards,
                     "A loader plugged in without WinUSB, as doctor names it; give it once per loader")
        ->allow_extra_args(false)
        ->check(notBlank("a device as doctor names it"));
    install
        ->add_option(
            "--id", options.driverIds,
            "A loader that need not be plugged in yet, by its USB IDs: VID or VID:PID in hexadecimal "
            "(PID DF11 when left out)")
        ->allow_extra_args(false)
        ->check(notBlank("VID or VID:PID"));
    driver->add_subcommand("uninstall", "Removes the driver package and its certificate");
#endif

    // Top-level commands only, line and driver included; their actions get no footer here.
    for (CLI::App* command : app.get_subcommands({})) {
        command->footer(kCommandFooter);
    }

    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::CallForHelp& help) {
        // app.exit writes the help or version text to out and returns the exit code to report.
        exitCode = app.exit(help, out);
        return std::nullopt;
    } catch (const CLI::CallForVersion& version) {
        exitCode = app.exit(version, out);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        // Any other refusal becomes a UsageError, worded by explainRefusal when it can be, else by
        // the parser.
        throw UsageError{explainRefusal(scanWords(arguments, app), app).value_or(error.what())};
    }
    // Without a filter get_subcommands lists the commands the parse matched, and
    // require_subcommand(1) leaves exactly one.
    const CLI::App* command = app.get_subcommands().front();
    options.command = command->get_name();
    // Only line and driver have actions; their require_subcommand(1) makes the front one present,
    // and the conditional picks which field receives its name.
    if (!command->get_subcommands().empty()) {
        (options.command == "line" ? options.lineAction : options.driverAction) =
            command->get_subcommands().front()->get_name();
    }
    // The words are scanned again for the accepted line and kept in the options.
    options.words = scanWords(arguments, app);
    return options;
}

bool asksForJson(std::span<const char* const> arguments) {
    // Every argument after the program's name up to "--", which ends the options.
    for (const char* argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
        const std::string_view text(argument);
        if (text == "--") {
            return false;
        }
        // Only the exact word counts, so '--json=...' does not, while '--json' given as another
        // option's value does.
        if (text == "--json") {
            return true;
        }
    }
    return false;
}

}  // namespace cli
