// SPDX-License-Identifier: MIT
#include "CommandLine.h"

namespace app {

// Walks the arguments in order, and the first one that is neither help nor version ends the walk
// with Refuse: "--version --bogus" is refused although version came first. With no arguments the
// default OpenWindow comes back.
CommandLineRequest parseCommandLine(const std::vector<std::string_view>& arguments) {
    using Action = CommandLineRequest::Action;
    CommandLineRequest request;
    for (const std::string_view argument : arguments) {
        Action asked;
        if (argument == "--help" || argument == "-h") {
            asked = Action::ShowHelp;
        } else if (argument == "--version") {
            asked = Action::ShowVersion;
        } else {
            // A lone "-" is not counted as an option, so it gives "unexpected argument '-'", while
            // "-x" gives "unknown option '-x'".
            const bool looksLikeOption = argument.starts_with('-') && argument.size() > 1;
            return {Action::Refuse,
                    std::string(looksLikeOption ? "unknown option '" : "unexpected argument '") +
                        std::string(argument) + "'"};
        }
        // Help wins over version, whatever their order: it also says what --version does.
        if (request.action != Action::ShowHelp) {
            // Repeats are harmless: "--version --version" still gives ShowVersion, and "--version
            // -h" ends as ShowHelp.
            request.action = asked;
        }
    }
    return request;
}

std::string usageLine(std::string_view programName) {
    return "Usage: " + std::string(programName) + " [--help | --version]";
}

std::string helpText(std::string_view programName) {
    return usageLine(programName) +
           "\n"
           "Reads and writes the flash of microcontrollers that run a USB DFU loader, in a window.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "Environment:\n"
           "  QV8DFU_SIMULATOR  'default' for one simulated 16 KB board, or the path of a file that\n"
           "                    describes simulated boards; unset for the boards attached over USB\n";
}

}  // namespace app
