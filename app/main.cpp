// SPDX-License-Identifier: MIT
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "DisplayCheck.h"
#include "ui/ClassicLook.h"
#include "ui/TFrmMain.h"
#include "vondrel/Version.h"

namespace {

// The name printed in help, version and error output, instead of argv[0], so messages read the
// same however the program is launched.
constexpr char kProgram[] = "vondrel";

std::string_view environmentValue(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, so displayAvailable treats unset and empty alike.
    return value != nullptr ? value : "";
}

// The QApplication must exist before the look is applied and the window is built; exec runs the
// event loop, and its result becomes the exit status.
int openWindow(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ui::applyClassicLook();
    ui::TFrmMain FrmMain;
    FrmMain.show();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    // Skips argv[0], the program's name; with argc of 0 the vector is empty instead of starting
    // past the end.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const app::CommandLineRequest request = app::parseCommandLine(arguments);
    using Action = app::CommandLineRequest::Action;
    switch (request.action) {
        case Action::ShowHelp:
            std::cout << app::helpText(kProgram);
            return EXIT_SUCCESS;
        case Action::ShowVersion:
            std::cout << kProgram << ' ' << vondrel::kVersion << '\n';
            return EXIT_SUCCESS;
        case Action::Refuse:
            std::cerr << kProgram << ": " << request.problem << '\n' << app::usageLine(kProgram) << '\n';
            // Status 2 marks a refused command line, apart from EXIT_FAILURE for a missing
            // display.
            return 2;
        case Action::OpenWindow:
            break;
    }
    // Checked before any QApplication is built, since Qt would abort without a display.
    if (!app::displayAvailable({environmentValue("QT_QPA_PLATFORM"), environmentValue("DISPLAY"),
                                environmentValue("WAYLAND_DISPLAY")})) {
        std::cerr
            << kProgram
            << ": no display to open the window on (DISPLAY and WAYLAND_DISPLAY are empty); start it in a "
               "desktop session, or on a virtual X server: xvfb-run -a "
            << kProgram << '\n';
        return EXIT_FAILURE;
    }
    return openWindow(argc, argv);
}
