// SPDX-License-Identifier: MIT
// The bounded reader: a file is read no further than its bound, and refused only when its reader asks
// for more than the bound and more comes; regular files by their size, before anything is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FifoWriter.h"
#include "srec/files/BoundedInputFile.h"
#include "srec/files/InputFileFailure.h"
#include "support/Files.h"

namespace srec::test {
namespace {

using files::BoundedInputFile;
using files::InputFileFailure;
using Reason = InputFileFailure::Reason;

constexpr std::uint64_t kBound = 100;

// Reads pieces of at most `pieceSize` bytes until the end of the file, or until `wanted` bytes have
// come (a reader that stops early); what came.
std::string readUpTo(BoundedInputFile& file, std::size_t pieceSize, std::size_t wanted = SIZE_MAX) {
    std::string text;
    std::vector<char> piece(pieceSize);
    while (text.size() < wanted) {
        const std::size_t got = file.read(std::span(piece).first(std::min(pieceSize, wanted - text.size())));
        if (got == 0) {
            break;
        }
        EXPECT_LE(got, pieceSize);
        text.append(piece.data(), got);
    }
    return text;
}

// The reason of the InputFileFailure that `read` throws, or nothing.
template <typename Read>
std::optional<Reason> failureOf(const Read& read) {
    try {
        read();
    } catch (const InputFileFailure& failure) {
        return failure.reason();
    }
    return std::nullopt;
}

// A text of `size` bytes whose bytes tell their place.
std::string textOf(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t index = 0; index < size; ++index) {
        text[index] = static_cast<char>('a' + index % 26);
    }
    return text;
}

TEST(BoundedInputFile, ReadsARegularFileUpToTheBound) {
    support::TemporaryFolder folder;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{kBound}}) {
        support::writeFile(folder.file("image"), textOf(size));
        BoundedInputFile file(folder.file("image"), kBound);
        EXPECT_EQ(readUpTo(file, 7), textOf(size)) << size;
        std::vector<char> piece(7);
        EXPECT_EQ(file.read(piece), 0u) << "the end stays the end: " << size;
    }
}

// Its size tells at once: nothing is read, however early its reader would stop.
TEST(BoundedInputFile, RefusesALargerRegularFileAtTheFirstRead) {
    support::TemporaryFolder folder;
    support::writeFile(folder.file("image"), textOf(kBound + 1));
    BoundedInputFile file(folder.file("image"), kBound);
    EXPECT_EQ(failureOf([&] { readUpTo(file, 1, 1); }), Reason::TooLarge);
}

struct PipeCase {
    std::string name;
    std::size_t size;
    bool closed;         // the writer closes the pipe once all is written
    std::size_t wanted;  // the reader stops after this many bytes
    std::optional<Reason> failure;
};

void PrintTo(const PipeCase& pipeCase, std::ostream* out) {
    *out << pipeCase.name;
}

class BoundedPipe : public ::testing::TestWithParam<PipeCase> {};

// Every piece size, one larger than the bound too: what a reader gets never reaches past the bound.
TEST_P(BoundedPipe, GivesWhatTheReaderNeedsWithinTheBound) {
    const PipeCase& pipeCase = GetParam();
    for (const std::size_t pieceSize :
         {std::size_t{1}, std::size_t{7}, std::size_t{kBound}, std::size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
        support::TemporaryFolder folder;
        FifoWriter pipe(folder.file("pipe"), textOf(pipeCase.size));
        if (pipeCase.closed) {
            pipe.release();
        }
        BoundedInputFile file(pipe.path(), kBound);
        std::string text;
        EXPECT_EQ(failureOf([&] { text = readUpTo(file, pieceSize, pipeCase.wanted); }), pipeCase.failure);
        if (!pipeCase.failure) {
            EXPECT_EQ(text, textOf(std::min(pipeCase.size, pipeCase.wanted)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, BoundedPipe,
    ::testing::Values(PipeCase{"ShorterThanTheBound", kBound - 1, true, SIZE_MAX, std::nullopt},
                      PipeCase{"OfTheBound", kBound, true, SIZE_MAX, std::nullopt},
                      PipeCase{"OneByteMoreThanTheBound", kBound + 1, false, SIZE_MAX, Reason::TooLarge},
                      // A reader that stops at the bound never learns what follows.
                      PipeCase{"LongerButReadUpToTheBound", 3 * kBound, false, kBound, std::nullopt},
                      PipeCase{"LongerButReadLessThanTheBound", 3 * kBound, false, kBound - 1, std::nullopt}),
    [](const ::testing::TestParamInfo<PipeCase>& paramInfo) { return paramInfo.param.name; });

TEST(BoundedInputFile, SaysWhyItCannotOpenAFile) {
    support::TemporaryFolder folder;
    try {
        BoundedInputFile file(folder.file("missing"), kBound);
        ADD_FAILURE() << "opened a missing file";
    } catch (const InputFileFailure& failure) {
        EXPECT_EQ(failure.reason(), Reason::CannotOpen);
        EXPECT_TRUE(failure.systemError()) << "the system's reason comes along";
    }
    EXPECT_EQ(failureOf([&] { BoundedInputFile(folder.path().string(), kBound); }), Reason::Folder);
}

}  // namespace
}  // namespace srec::test
