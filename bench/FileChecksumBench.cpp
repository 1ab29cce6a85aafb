// The checksum of whole asset files (FileSystem::checksum: regular files only, 1 MiB reads through Tulm::crc32)
// against its floor, zlib's crc32 over the same file read in 4,096-byte chunks. Runs over a 256 MiB file in a
// private scratch folder, warm in the page cache after the first pass; "vs_zlib" is our time over zlib's.
#include "studio/files/FileSystem.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t FileSize = uint64_t(256) << 20;

// The scratch file, written on first use and removed with its folder when the program ends.
class ScratchFile {
public:
    static const ScratchFile& instance() {
        static ScratchFile file;
        return file;
    }
    ~ScratchFile() {
        std::error_code error;
        if (!folder.empty()) {
            fs::remove_all(folder, error);
        }
    }
    fs::path path;

private:
    ScratchFile() {
        char pattern[] = "/tmp/velmora-checksum-XXXXXX";
        if (!::mkdtemp(pattern)) {
            return;
        }
        folder = pattern;
        path = folder / "large.ply";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            path.clear();
            return;
        }
        std::mt19937_64 engine(42);
        std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
        for (uint64_t written = 0; written < FileSize; written += block.size() * sizeof(uint64_t)) {
            for (uint64_t& word : block) {
                word = engine();
            }
            if (::write(fd, block.data(), block.size() * sizeof(uint64_t)) < 0) {
                path.clear();
                break;
            }
        }
        ::close(fd);
    }
    fs::path folder;
};

uLong zlibChecksum(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char chunk[4096];
    uLong crc = ::crc32(0L, Z_NULL, 0);
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof(chunk))) > 0) {
        crc = ::crc32(crc, chunk, static_cast<uInt>(got));
    }
    ::close(fd);
    return crc;
}

void BM_FileChecksum(benchmark::State& state) {
    const fs::path& path = ScratchFile::instance().path;
    if (path.empty()) {
        state.SkipWithError("no scratch file");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(Tulm::Studio::FileSystem::checksum(path));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(zlibChecksum(path));
        const auto t2 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        ours += seconds;
        floor += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(FileSize));
    state.counters["vs_zlib"] = floor > 0.0 ? ours / floor : 0.0;
}
BENCHMARK(BM_FileChecksum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
