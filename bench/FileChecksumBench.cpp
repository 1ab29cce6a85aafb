// The checksum of whole asset files (4 KiB reads through Tulm::crc32), against zlib's crc32 over the same file read
// in 1 MiB pieces. Runs over a 64 MiB scratch file, warm in the page cache.
#include "studio/FileSystem.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / ("velmora-checksum-" + std::to_string(getpid()));
        std::ofstream out(p, std::ios::binary);
        std::mt19937 rng(1);
        std::vector<uint32_t> block(1 << 18);
        for (int i = 0; i < 64; ++i) {
            for (auto& v : block) {
                v = rng();
            }
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 4));
        }
        std::atexit([] { std::remove(scratchFile().c_str()); });
        return p;
    }();
    return path;
}

void BM_FileSystemChecksum(benchmark::State& state) {
    const auto& path = scratchFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tulm::Studio::FileSystem::checksum(path));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64 * (1 << 20));
}
BENCHMARK(BM_FileSystemChecksum)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32File(benchmark::State& state) {
    const auto& path = scratchFile();
    std::vector<char> chunk(1 << 20);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        uLong crc = 0;
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
            crc = ::crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(in.gcount()));
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64 * (1 << 20));
}
BENCHMARK(BM_ZlibCrc32File)->Unit(benchmark::kMillisecond);

} // namespace
