// SPDX-License-Identifier: MIT
// Lines split as the text is read: the same lines and line numbers whatever the size of the chunks
// the reads return, and the bounds of a line and of the whole text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LineSource.h"
#include "RecordFault.h"

namespace srec::detail {
namespace {

// Reads at most `chunk` bytes at a time, however large the buffer.
LineSource::ReadChunk chunksOfSize(const std::string& text, std::size_t chunk) {
    return [text, chunk, position = std::size_t{0}](std::span<char> buffer) mutable {
        const std::size_t count = std::min({chunk, buffer.size(), text.size() - position});
        std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(position), count, buffer.begin());
        position += count;
        return count;
    };
}

std::vector<std::string> allLines(LineSource& lines) {
    std::vector<std::string> result;
    while (const auto line = lines.next()) {
        result.emplace_back(*line);
        EXPECT_EQ(lines.lineNumber(), result.size());
    }
    return result;
}

TEST(LineSource, SameLinesForEveryChunkSize) {
    const std::string text =
        "first\r\n\nthird line\n" + std::string(100, 'x') + "\n\nlast without a line feed";
    const std::vector<std::string> expected{
        "first\r", "", "third line", std::string(100, 'x'), "", "last without a line feed"};
    for (const std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 100u, 101u, 4096u}) {
        LineSource lines(chunksOfSize(text, chunk), {1000, 100});
        EXPECT_EQ(allLines(lines), expected) << "chunks of " << chunk;
        EXPECT_FALSE(lines.next()) << "chunks of " << chunk;
    }
}

TEST(LineSource, ATextThatEndsWithALineFeedHasNoEmptyLastLine) {
    LineSource lines(chunksOf("a\nb\n"), {100, 10});
    EXPECT_EQ(allLines(lines), (std::vector<std::string>{"a", "b"}));
}

struct BoundCase {
    std::string name;
    std::string text;
    TextLimits limits;
    // A text that grows beyond its bound is refused at the read that crosses it, which may come before
    // all the lines within the bound have been returned.
    std::size_t mostLinesBeforeFault;
    std::string problem;
};

TEST(LineSource, RefusesALineOrATextBeyondItsBound) {
    const std::vector<BoundCase> cases{
        {"LineOfTheLimit", "ab\n" + std::string(10, 'x') + "\n", {1000, 10}, 0, ""},
        {"LongerLine", "ab\n" + std::string(11, 'x') + "\n", {1000, 10}, 1, "longer than any record"},
        {"LongerLastLine", "ab\n" + std::string(11, 'x'), {1000, 10}, 1, "longer than any record"},
        {"LongLineNeverEnding", "ab\n" + std::string(5000, 'x'), {100000, 10}, 1, "longer than any record"},
        {"TextOfTheLimit", std::string(20, '\n'), {20, 10}, 0, ""},
        {"LongerText", std::string(21, '\n'), {20, 10}, 20, "larger than any valid file"},
    };
    for (const BoundCase& boundCase : cases) {
        for (const std::size_t chunk : {1u, 3u, 4096u}) {
            LineSource lines(chunksOfSize(boundCase.text, chunk), boundCase.limits);
            std::size_t read = 0;
            try {
                while (lines.next()) {
                    ++read;
                }
                EXPECT_TRUE(boundCase.problem.empty()) << boundCase.name << ": no fault";
            } catch (const RecordFault& fault) {
                EXPECT_NE(fault.problem.find(boundCase.problem), std::string::npos)
                    << boundCase.name << ": " << fault.problem;
                EXPECT_FALSE(boundCase.problem.empty()) << boundCase.name << ": " << fault.problem;
                EXPECT_LE(read, boundCase.mostLinesBeforeFault) << boundCase.name << ", chunks of " << chunk;
                EXPECT_EQ(lines.lineNumber(), read + 1) << boundCase.name << ", chunks of " << chunk;
            }
        }
    }
}

}  // namespace
}  // namespace srec::detail
