// SPDX-License-Identifier: MIT
// The time to read and to write a full 64 KB image file (2,048 records of 32 data bytes), from a file
// and in memory, and for scale the time srec_cat takes to convert the same file to binary.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "srec/FaultReporter.h"
#include "srec/FlashImage.h"
#include "srec/S19Reader.h"
#include "srec/S19Writer.h"

extern char** environ;

namespace {

class IgnoredFaults final : public srec::FaultReporter {
  public:
    void showFault(const std::string&) override { throw std::logic_error("the benchmark file has a fault"); }
};

srec::FlashImage patternImage() {
    srec::FlashImage image{};
    for (std::size_t address = 0; address < image.size(); ++address) {
        image[address] = static_cast<std::uint8_t>((address >> 8) ^ (address * 7));
    }
    return image;
}

// A folder holding the full-image file, made once for the whole run and removed at its end.
class BenchFiles {
  public:
    BenchFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "srec-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        folder_ = pattern;
        std::ofstream(fullImageFile(), std::ios::binary) << fullImageText();
    }
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;
    ~BenchFiles() { std::filesystem::remove_all(folder_); }

    static BenchFiles& instance() {
        static BenchFiles files;
        return files;
    }

    // 2,048 records of 32 bytes from 0x0000 to 0xFFE0, then the end record.
    static const std::string& fullImageText() {
        static const std::string text = srec::formatS19(patternImage(), 0x0000, srec::kFlashImageSize);
        return text;
    }

    std::string fullImageFile() const { return (folder_ / "full.s19").string(); }
    std::string file(const std::string& name) const { return (folder_ / name).string(); }

  private:
    std::filesystem::path folder_;
};

void BM_ReadS19File(benchmark::State& state) {
    const std::string fileName = BenchFiles::instance().fullImageFile();
    srec::FlashImage image;
    IgnoredFaults faults;
    for (auto _ : state) {
        benchmark::DoNotOptimize(srec::ReadS19File(image, fileName, faults));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(BenchFiles::fullImageText().size()));
}
BENCHMARK(BM_ReadS19File)->Unit(benchmark::kMicrosecond);

void BM_LoadS19InMemory(benchmark::State& state) {
    const std::string& text = BenchFiles::fullImageText();
    srec::FlashImage image;
    IgnoredFaults faults;
    for (auto _ : state) {
        benchmark::DoNotOptimize(srec::loadS19(image, text, faults));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadS19InMemory)->Unit(benchmark::kMicrosecond);

// The longest range the 16-bit length allows: 0xFFFF bytes from 0x0000, that is 2,047 records. The
// time includes flushing the file to the disk before it replaces the previous one.
void BM_WriteS19File(benchmark::State& state) {
    const srec::FlashImage image = patternImage();
    const std::string fileName = BenchFiles::instance().file("written.s19");
    for (auto _ : state) {
        srec::WriteS19File(image, fileName, 0x0000, 0xFFFF);
    }
}
BENCHMARK(BM_WriteS19File)->Unit(benchmark::kMicrosecond);

void BM_FormatS19InMemory(benchmark::State& state) {
    const srec::FlashImage image = patternImage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(srec::formatS19(image, 0x0000, srec::kFlashImageSize));
    }
}
BENCHMARK(BM_FormatS19InMemory)->Unit(benchmark::kMicrosecond);

#ifdef VONDREL_SREC_CAT
// For scale: srec_cat converting the full-image file to binary, started as a process of its own.
void BM_SrecCatToBinary(benchmark::State& state) {
    const std::string input = BenchFiles::instance().fullImageFile();
    const std::string output = BenchFiles::instance().file("full.bin");
    std::string arguments[] = {VONDREL_SREC_CAT, input, "-o", output, "-binary"};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                    arguments[3].data(), arguments[4].data(), nullptr};
    // Its warning about the missing header record would flood the report.
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (::posix_spawn(&child, VONDREL_SREC_CAT, &quiet, nullptr, argv, environ) != 0 ||
            ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("srec_cat failed");
            break;
        }
    }
    ::posix_spawn_file_actions_destroy(&quiet);
}
BENCHMARK(BM_SrecCatToBinary)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
