// SPDX-License-Identifier: MIT
// The one list of the library's functions that return a result code, from which the C++ layer, the
// simulated bus's call log and the command line's counts take their ids and names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qv8dfu/Functions.h"

namespace {

using qv8dfu::Function;

TEST(FunctionTable, EachFunctionStandsAtItsOwnPlaceWithItsCName) {
    std::set<std::string> names;
    for (std::size_t at = 0; at < qv8dfu::kFunctionCount; ++at) {
        const qv8dfu::FunctionEntry& entry = qv8dfu::kFunctions[at];
        EXPECT_EQ(static_cast<std::size_t>(entry.function), at);
        EXPECT_EQ(std::string(entry.name).rfind("QVDFU_", 0), 0u) << entry.name;
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    }
    EXPECT_EQ(names.size(), 13u);
    EXPECT_STREQ(qv8dfu::nameOf(Function::Getstatus), "QVDFU_Getstatus");
    EXPECT_STREQ(qv8dfu::nameOf(Function::CheckAttached), "QVDFU_CheckAttached");
}

TEST(FunctionTable, TheDeviceRequestsAreTheFiveDfuClassRequests) {
    std::set<Function> requests;
    for (const qv8dfu::FunctionEntry& entry : qv8dfu::kFunctions) {
        if (qv8dfu::isDeviceRequest(entry.function)) {
            requests.insert(entry.function);
        }
    }
    EXPECT_EQ(requests, (std::set<Function>{Function::Upload, Function::Dnload, Function::Getstatus,
                                            Function::Clrstatus, Function::Abort}));
}

}  // namespace
