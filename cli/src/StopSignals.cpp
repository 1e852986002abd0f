// SPDX-License-Identifier: MIT
#include "cli/StopSignals.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>

#include "srec/files/UnfinishedSaves.h"
#endif

namespace cli {

int exitStatusOfSignal(int signal) {
    return 128 + signal;
}

void StopSignals::requested(int signal) {
    int none = 0;
    if (first_.compare_exchange_strong(none, signal)) {
        stop_.request_stop();
        return;
    }
    if (second_.load() == Second::Aborts && !abort_.stop_requested()) {
        abort_.request_stop();
        return;
    }
#ifndef _WIN32
    // At once, but without leaving the temporary file of a save under way beside its target.
    srec::files::abandonUnfinishedSaves();
#endif
    std::_Exit(exitStatusOfSignal(first_.load()));
}

#ifdef _WIN32

namespace {

StopSignals* installed = nullptr;

// Windows runs the handler on a thread of its own, where a stop request may be made.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            installed->requested(SIGINT);
            return TRUE;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            installed->requested(SIGTERM);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

StopSignals::StopSignals(Second second) : second_(second) {
    installed = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    installed = nullptr;
}

#else

namespace {

// The signals that ask the program to end, and the one that ends the watcher.
sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR2}) {
        sigaddset(&set, signal);
    }
    return set;
}

}  // namespace

// The signals are blocked in every thread (threads inherit the mask of the thread that creates them),
// and one watcher thread takes them with sigwait: a stop request is made on an ordinary thread, never
// inside a signal handler.
StopSignals::StopSignals(Second second) : second_(second) {
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this, set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || signal == SIGUSR2) {
                return;
            }
            requested(signal);
        }
    });
}

StopSignals::~StopSignals() {
    pthread_kill(watcher_.native_handle(), SIGUSR2);
    watcher_.join();
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

#endif

}  // namespace cli
