// The asset checksum over a 1 GiB file (page cache warm after the first pass), beside zlib's crc32 reading the
// file the same way, in 4,096-byte chunks. The file is made in a private scratch folder and removed at exit.
#include "studio/document/AssetFiles.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t FileSize = uint64_t(1) << 30;

// The scratch file, written on first use and removed with its folder when the program ends.
class ScratchFile {
public:
    static const ScratchFile& instance() {
        static ScratchFile file;
        return file;
    }
    ~ScratchFile() {
        std::error_code error;
        fs::remove_all(folder, error);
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

void BM_AssetChecksum(benchmark::State& state) {
    const fs::path& path = ScratchFile::instance().path;
    if (path.empty()) {
        state.SkipWithError("no scratch file");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(AssetFiles::checksum(path, UINT64_MAX));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(FileSize));
}
BENCHMARK(BM_AssetChecksum)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZlibCrc32(benchmark::State& state) {
    const fs::path& path = ScratchFile::instance().path;
    if (path.empty()) {
        state.SkipWithError("no scratch file");
        return;
    }
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        unsigned char chunk[4096];
        uLong crc = ::crc32(0L, Z_NULL, 0);
        ssize_t got;
        while ((got = ::read(fd, chunk, sizeof(chunk))) > 0) {
            crc = ::crc32(crc, chunk, static_cast<uInt>(got));
        }
        ::close(fd);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(FileSize));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
