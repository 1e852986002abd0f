// SPDX-License-Identifier: MIT
#include "StationRun.h"

#include <gtest/gtest.h>

#include "cli/Program.h"

namespace clitest {
namespace {

// Long enough for any board of a test on a loaded machine; a test that waits this long has failed.
constexpr std::chrono::seconds kPatience{30};

}  // namespace

// The condition is checked at once and again after each wake-up, always with the mutex held. It
// must therefore not call text(), which takes the same mutex. Returns false when `limit` passes
// and the condition is still unmet.
bool LineBuffer::waitUntil(const std::function<bool(const std::string&)>& condition,
                           std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, limit, [&] { return condition(text_); });
}

std::string LineBuffer::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

// No put area is ever set, so every single-character write from the stream arrives here. EOF is
// answered with a non-EOF value so the stream sees no failure, and any real character goes through
// the same locked append as a block write.
LineBuffer::int_type LineBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    const char written = traits_type::to_char_type(character);
    xsputn(&written, 1);
    return character;
}

// The append happens under the lock. Waiters are notified only after it is released, so they can
// take the lock as soon as they wake. The whole count is always reported as written, so the stream
// never sees a short write.
std::streamsize LineBuffer::xsputn(const char* characters, std::streamsize count) {
    {
        std::lock_guard lock(mutex_);
        text_.append(characters, static_cast<std::size_t>(count));
    }
    written_.notify_all();
    return count;
}

StationRun::StationRun(const std::vector<std::string>& arguments) : out_(&outBuffer_) {
    std::vector<std::string> all{"vondrel-cli", "--json"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // `thread_` is declared last, so it starts after every member it touches exists, and it is
    // joined before they are destroyed. `all` is captured by copy, so the argv pointers into its
    // strings stay valid for the whole run.
    thread_ = std::jthread([this, all] {
        std::vector<const char*> argv;
        for (const std::string& argument : all) {
            argv.push_back(argument.c_str());
        }
        cli::ProgramEnvironment environment{platform::steadyClock(), false, &signals_};
        // Written on the worker thread; finish() reads it only after join(), which orders the two.
        exitCode_ = cli::runProgram(argv, out_, err_, environment);
    });
}

// Two requests: the first ends the waiting and the second aborts boards under way. The jthread
// member then joins, so the destructor cannot hang on a station that waits for boards.
StationRun::~StationRun() {
    if (!finished_) {
        requestStop();
        requestStop();
    }
}

Json StationRun::waitFor(const std::string& what, const std::function<bool(const Json&)>& condition,
                         std::size_t nth) {
    Json found;
    const bool came = outBuffer_.waitUntil(
        [&](const std::string& text) {
            CliRun run;
            // Only whole lines: the last one may still be being written.
            run.out = text.substr(0, text.rfind('\n') + 1);
            // The whole text is parsed again on every wake-up, so `seen` counts matches from the
            // start of the output, not from the last call.
            std::size_t seen = 0;
            for (const Json& event : run.events()) {
                if (condition(event) && ++seen == nth) {
                    found = event;
                    return true;
                }
            }
            return false;
        },
        kPatience);
    // EXPECT rather than ASSERT: on timeout the failure is recorded and a null Json is returned,
    // so the caller carries on.
    EXPECT_TRUE(came) << "no " << what << " in:\n" << outBuffer_.text();
    return found;
}

Json StationRun::waitForStation(const std::string& state) {
    return waitFor("station event '" + state + "'",
                   [&](const Json& event) { return event["event"] == "station" && event["state"] == state; });
}

Json StationRun::waitForResult(const std::string& board, std::size_t nth) {
    return waitFor(
        "result " + std::to_string(nth) + " of board " + board,
        [&](const Json& event) { return event["event"] == "result" && event["board"] == board; }, nth);
}

// After join() the program has returned, so exitCode_ and err_ can be read without locking. A
// second call would join a thread that is no longer joinable.
CliRun StationRun::finish() {
    thread_.join();
    finished_ = true;
    CliRun run;
    run.exitCode = exitCode_;
    run.out = outBuffer_.text();
    run.err = err_.str();
    return run;
}

}  // namespace clitest
