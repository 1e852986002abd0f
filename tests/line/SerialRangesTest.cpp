// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "line/LineReport.h"

namespace {

using line::SerialRange;

std::vector<std::pair<std::int64_t, std::int64_t>> pairs(const std::vector<SerialRange>& ranges) {
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    for (const SerialRange& range : ranges) {
        result.emplace_back(range.first, range.last);
    }
    return result;
}

// The stations' runs of numbers make the line's: adjacent runs of two stations are one run, a gap stays.
TEST(SerialRanges, JoinAdjacentRunsAndKeepGaps) {
    EXPECT_EQ(pairs(line::joinedRanges({{4, 6}, {1, 3}, {9, 9}, {7, 7}})),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 7}, {9, 9}}));
    EXPECT_EQ(pairs(line::joinedRanges({{0, 0}, {2, 2}})),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {2, 2}}));
    EXPECT_TRUE(line::joinedRanges({}).empty());
}

}  // namespace
