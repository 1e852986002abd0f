// Every library call that Read and Write make, failed in turn: whatever fails, the device ends closed
// (or kept only by a failed close), no file is saved from a failed read, and the message lines are
// those of the step that failed.
#include <filesystem>
#include <map>

#include "device/LoaderFacts.h"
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

void failEveryCallInTurn(Click click, Expectation expected) {
    std::vector<CallRecord> reference;
    {
        MatrixWorld world;
        (world.logic.*click)();
        reference = world.bus.callLog();
        ASSERT_EQ(devicesLeftOpen(reference), 0);
    }
    for (const Failure& failure : everyCallOf(reference)) {
        SCOPED_TRACE(describe({reference[failure.position]})[0] + " (call " + std::to_string(failure.n) +
                     " of its kind)");
        MatrixWorld world;
        world.bus.failCall(failure.function, failure.n, kInjectedCode);
        (world.logic.*click)();

        Lines lines = expected(reference, failure.position);
        EXPECT_EQ(world.window.message1, lines.line1);
        EXPECT_EQ(world.window.message2, lines.line2);
        bool closeFailed = failure.function == ApiFunction::Close;
        EXPECT_EQ(devicesLeftOpen(world.bus.callLog()), closeFailed ? 1 : 0);
        if (click == &logic::MainLogic::BtnReadClick && !closeFailed) {
            EXPECT_FALSE(std::filesystem::exists(world.savedFile));
        }
    }
}

TEST(FaultMatrixTest, ReadEndsCleanlyWhicheverCallFails) {
    failEveryCallInTurn(&logic::MainLogic::BtnReadClick, expectedAfterReadFailure);
}

TEST(FaultMatrixTest, WriteEndsCleanlyWhicheverCallFails) {
    failEveryCallInTurn(&logic::MainLogic::BtnWriteClick, expectedAfterWriteFailure);
}

}  // namespace
