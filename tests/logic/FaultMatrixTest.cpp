// SPDX-License-Identifier: MIT
// Every library call that Read and Write make, failed in turn, alone and followed by a failing close:
// whatever fails, the device ends closed (or kept only by a failed close), it is never closed twice in a
// row, no file is saved from a failed read, and the message lines are those of the step that failed.
#include <algorithm>
#include <filesystem>
#include <map>

#include "device/LoaderFacts.h"
#include "logic/Reporting.h"
#include "support/OperationFixture.h"

namespace {

using namespace support;
using device::Sector;

struct Lines {
    std::string line1;
    std::string line2;
};

// A world in which an operation runs from start to end: a 10 KB device (so that a read stays short),
// both sectors ticked, and a file with two blocks of data in each sector.
struct MatrixWorld : OperationWorld {
    MatrixWorld() : OperationWorld({.flashKb = 10}) {
        writeFile(loadedFile, s1Record(0xE000, std::vector<std::uint8_t>(16, 0x11)) +
                                  s1Record(0xD800, std::vector<std::uint8_t>(16, 0x22)) + "S9030000FC");
    }
};

struct Failure {
    ApiFunction function;
    unsigned n;            // which call of the function fails, from 1
    std::size_t position;  // where that call stands in a run without failure
};

// Every call of a run without failure, as the failure of its own case.
std::vector<Failure> everyCallOf(const std::vector<CallRecord>& log) {
    std::vector<Failure> failures;
    std::map<ApiFunction, unsigned> seen;
    for (std::size_t position = 0; position < log.size(); ++position) {
        failures.push_back({log[position].function, ++seen[log[position].function], position});
    }
    return failures;
}

Lines failedCall(const char* name) {
    return {std::string(name) + " command failed.", kInjectedCodeLine};
}

std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

// What the lines say when the call at this position of a successful Write fails. The successful run is
// Open, then for each sector: getting idle (a status read, and an abort and a second read when the
// device was not idle), six calls of the erase, four per programmed block; then the closing abort and
// the close.
Lines expectedAfterWriteFailure(const std::vector<CallRecord>& log, std::size_t failed) {
    if (failed == 0) {
        return failedCall("QVDFU_Open");
    }
    if (failed == log.size() - 1) {
        return failedCall("QVDFU_Close");
    }
    if (failed == log.size() - 2) {
        return failedCall("QVDFU_Abort");
    }
    auto isBlockDownload = [&](std::size_t position) {
        return position < log.size() && log[position].function == ApiFunction::Dnload &&
               log[position].length == device::kBlockSize;
    };
    std::size_t position = 1;
    for (int sector = 1; sector <= 2; ++sector) {
        std::string k = std::to_string(sector);
        std::size_t gettingIdle = log[position + 1].function == ApiFunction::Getstatus ? 1 : 3;
        if (failed < position + gettingIdle) {
            return {"Error: Cannot go in DFU_IDLE state.", "(erasing sector " + k + " aborted)"};
        }
        position += gettingIdle;
        if (failed < position + 6) {
            // The erase fails and closes the device: sector 2 then cannot get idle.
            if (sector == 1) {
                return {"Error: Cannot go in DFU_IDLE state.", "(erasing sector 2 aborted)"};
            }
            return {"Error: Cannot erase Sector 2.", "(sector 2 not written)"};
        }
        position += 6;
        for (; isBlockDownload(position + 1); position += 4) {
            if (failed < position + 4) {
                return {"Error: Programmation failed at @" + hex4(log[position + 1].blockNumber) + "h.",
                        "(writing sector " + k + " aborted)"};
            }
        }
    }
    ADD_FAILURE() << "no step of the Write holds call " << failed;
    return {};
}

Lines expectedAfterReadFailure(const std::vector<CallRecord>& log, std::size_t failed) {
    switch (log[failed].function) {
        case ApiFunction::Open:
            return failedCall("QVDFU_Open");
        case ApiFunction::Getstatus:
        case ApiFunction::Abort:
            return {"Error: Cannot go in DFU_IDLE state.", ""};
        case ApiFunction::Upload:
            return failedCall("QVDFU_Upload");
        case ApiFunction::Close:
            return failedCall("QVDFU_Close");
        default:
            ADD_FAILURE() << "a Read makes no call of this function";
            return {};
    }
}

// Opens minus successful closes: the devices that a run left open.
int devicesLeftOpen(const std::vector<CallRecord>& log) {
    int open = 0;
    for (const CallRecord& call : log) {
        if (call.result == QVDFU_SUCCESS && call.function == ApiFunction::Open)
            ++open;
        if (call.result == QVDFU_SUCCESS && call.function == ApiFunction::Close)
            --open;
    }
    return open;
}

using Click = void (logic::MainLogic::*)();
using Expectation = Lines (*)(const std::vector<CallRecord>&, std::size_t);

// The close that follows a failure fails as well, with a code of its own.
constexpr std::uint32_t kCloseCode = 0x00C105ED;
constexpr const char* kCloseCodeLine = "Error #00C105EDh";

// With a failing close after the failure, the close's lines are the last word, with the close's own
// code: the operation does not write its own lines over them. A failed open closes nothing.
Lines withFailingClose(const Lines& lines, ApiFunction failed) {
    if (failed != ApiFunction::Open) {
        return {"QVDFU_Close command failed.", kCloseCodeLine};
    }
    return lines;
}

// A Close that directly follows a Close: a second close of a handle without a request in between.
bool closesTwiceInARow(const std::vector<CallRecord>& log) {
    return std::ranges::adjacent_find(log, [](const CallRecord& a, const CallRecord& b) {
               return a.function == ApiFunction::Close && b.function == ApiFunction::Close;
           }) != log.end();
}

// One failing call, or one followed by a failing close. A simulated close that fails leaves the device
// usable, as a board whose interface could not be released still is, so that after such a close the
// Write goes on with whatever state the failure left the loader in: there, only the rules that hold
// for every failure are checked.
enum class Faults { One, ThenFailingClose };

void failEveryCallInTurn(Click click, Expectation expected, Faults faults) {
    std::vector<CallRecord> reference;
    {
        MatrixWorld world;
        (world.logic.*click)();
        reference = world.bus.callLog();
        ASSERT_EQ(devicesLeftOpen(reference), 0);
    }
    const bool closeFailsToo = faults == Faults::ThenFailingClose;
    for (const Failure& failure : everyCallOf(reference)) {
        if (closeFailsToo && failure.function == ApiFunction::Close) {
            continue;  // one failing close is the one-fault case
        }
        SCOPED_TRACE(describe({reference[failure.position]})[0] + " (call " + std::to_string(failure.n) +
                     " of its kind)");
        MatrixWorld world;
        world.bus.failCall(failure.function, failure.n, kInjectedCode);
        if (closeFailsToo) {
            world.bus.failCall(ApiFunction::Close, 1, kCloseCode);
        }
        (world.logic.*click)();

        if (expected != nullptr) {
            Lines lines = expected(reference, failure.position);
            if (closeFailsToo) {
                lines = withFailingClose(lines, failure.function);
            }
            EXPECT_EQ(world.window.message1, lines.line1);
            EXPECT_EQ(world.window.message2, lines.line2);
        }
        // A close of a handle that a close has ended already.
        EXPECT_NE(world.window.message2, logic::errorCodeLine(QVDFU_ERROR_NOT_OPEN));
        const std::vector<CallRecord>& log = world.bus.callLog();
        // Only a failed close, as the last close, leaves a device open.
        std::vector<CallRecord> closes = callsOf(log, ApiFunction::Close);
        bool closeFailed = !closes.empty() && closes.back().result != QVDFU_SUCCESS;
        EXPECT_EQ(devicesLeftOpen(log), closeFailed ? 1 : 0);
        if (!closeFailsToo) {
            EXPECT_EQ(closeFailed, failure.function == ApiFunction::Close);
        }
        EXPECT_FALSE(closesTwiceInARow(log));
        if (click == &logic::MainLogic::BtnReadClick && !closeFailed) {
            EXPECT_FALSE(std::filesystem::exists(world.savedFile));
        }
    }
}

TEST(FaultMatrixTest, ReadEndsCleanlyWhicheverCallFails) {
    failEveryCallInTurn(&logic::MainLogic::BtnReadClick, expectedAfterReadFailure, Faults::One);
}

TEST(FaultMatrixTest, WriteEndsCleanlyWhicheverCallFails) {
    failEveryCallInTurn(&logic::MainLogic::BtnWriteClick, expectedAfterWriteFailure, Faults::One);
}

TEST(FaultMatrixTest, ReadClosesOnceWhenTheCloseAfterAFailureFailsToo) {
    failEveryCallInTurn(&logic::MainLogic::BtnReadClick, expectedAfterReadFailure, Faults::ThenFailingClose);
}

TEST(FaultMatrixTest, WriteClosesOnceWhenTheCloseAfterAFailureFailsToo) {
    failEveryCallInTurn(&logic::MainLogic::BtnWriteClick, nullptr, Faults::ThenFailingClose);
}

}  // namespace
