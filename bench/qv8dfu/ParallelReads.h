// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "uQV8DFU.h"

// What the parallel-boards benchmarks share, whatever bus the boards are on: opening every listed board
// through the library, and the benchmark body in which each thread reads from a board of its own.
namespace parallelreads {

inline constexpr int kBoards = 4;

using Handles = std::array<std::uint32_t, kBoards>;

// Lists the attached boards and opens each: true when exactly kBoards are listed and all open.
inline bool openListedBoards(Handles& handles) {
    std::uint32_t count = 0;
    bool opened = QVDFU_EnumGetNbDevices(&count, 0, 0) == QVDFU_SUCCESS && count == kBoards;
    for (std::uint32_t board = 0; board < kBoards && opened; ++board) {
        opened = QVDFU_Open(board, &handles.at(board)) == QVDFU_SUCCESS;
    }
    return opened;
}

// Each thread reads 8 bytes at a time from the board of its own thread index.
inline void readOwnBoard(benchmark::State& state, bool opened, Handles& handles) {
    if (!opened) {
        state.SkipWithError("the boards cannot be opened");
        return;
    }
    std::uint32_t* handle = &handles.at(static_cast<std::size_t>(state.thread_index()));
    std::uint8_t block[8];
    for (auto _ : state) {
        if (QVDFU_Upload(handle, block, 8, 0xE000) != QVDFU_SUCCESS) {
            state.SkipWithError("QVDFU_Upload failed");
            break;
        }
        benchmark::DoNotOptimize(block);
    }
}

}  // namespace parallelreads
