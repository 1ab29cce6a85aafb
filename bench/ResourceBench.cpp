// Resolving and loading 10,000 small resources through the resource manager (extension look-up, search-path
// resolution, the loader) against the floor: opening and reading the same files directly by their full paths with
// the same read code. The files (512 bytes each) sit in the last of `state.range(0)` search paths, so the manager
// first misses in the paths before it; "vs_direct" is the manager's time over the floor's. Files are warm in the
// page cache after the first pass.
#include "Tulm/Resource/ResourceManager.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int FileCount = 10000;
constexpr size_t FileSize = 512;
constexpr int MaxSearchPaths = 4;

// The whole file, read with one allocation of its size.
bool readFile(const char* path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        ok = ::read(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    ::close(fd);
    return ok;
}

class BytesResource : public Tulm::Resource {
public:
    std::vector<uint8_t> bytes;
};

// A loader in the manner of the texture loaders: read the file, then make the resource from the bytes.
class BytesLoader : public Tulm::ResourceLoader {
public:
    Tulm::Resource* load(const std::string& path, const Options*) override {
        auto r = std::make_unique<BytesResource>();
        return readFile(path.c_str(), r->bytes) ? r.release() : nullptr;
    }
    Tulm::Resource* load(const void*, size_t, const Options*) override { return nullptr; }
    Tulm::Resource* loadAsync(const std::string& path, const Options* options) override { return load(path, options); }
};

// Empty search-path folders p0 to p3 and the files' folder, removed with everything when the program ends.
class ScratchFiles {
public:
    static const ScratchFiles& instance() {
        static ScratchFiles files;
        return files;
    }
    ~ScratchFiles() {
        std::error_code error;
        if (!folder.empty()) {
            fs::remove_all(folder, error);
        }
    }
    fs::path folder;
    std::vector<std::string> names; // relative, as callers name assets
    std::vector<std::string> paths; // absolute, in the files' folder

private:
    ScratchFiles() {
        char pattern[] = "/tmp/velmora-resources-XXXXXX";
        if (!::mkdtemp(pattern)) {
            return;
        }
        folder = pattern;
        for (int p = 0; p < MaxSearchPaths; ++p) {
            fs::create_directories(folder / ("p" + std::to_string(p)));
        }
        const std::vector<char> content(FileSize, 'x');
        for (int i = 0; i < FileCount; ++i) {
            names.push_back("tiles/t" + std::to_string(i) + ".png");
        }
        fs::create_directories(folder / "files/tiles");
        for (const std::string& name : names) {
            const fs::path path = folder / "files" / name;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::write(fd, content.data(), content.size()) != ssize_t(content.size())) {
                folder.clear();
                return;
            }
            ::close(fd);
            paths.push_back(path.string());
        }
    }
};

void BM_ResourceLoad(benchmark::State& state) {
    const ScratchFiles& files = ScratchFiles::instance();
    if (files.folder.empty()) {
        state.SkipWithError("no scratch files");
        return;
    }
    // Empty folders first, the files' folder last.
    std::string searchPaths;
    for (int p = 0; p + 1 < state.range(0); ++p) {
        searchPaths += (files.folder / ("p" + std::to_string(p))).string() + ":";
    }
    searchPaths += (files.folder / "files").string();
    Tulm::ResourceManager manager;
    manager.setSearchPaths(searchPaths);
    manager.addLoader(std::make_unique<BytesLoader>(), {"png"});

    using Clock = std::chrono::steady_clock;
    double ours = 0.0;
    double floor = 0.0;
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const std::string& name : files.names) {
            std::unique_ptr<Tulm::Resource> r(manager.load(name, nullptr));
            if (!r) {
                state.SkipWithError("a resource did not load");
                return;
            }
            benchmark::DoNotOptimize(r.get());
        }
        const auto t1 = Clock::now();
        for (const std::string& path : files.paths) {
            auto r = std::make_unique<BytesResource>();
            if (!readFile(path.c_str(), r->bytes)) {
                state.SkipWithError("a file did not read");
                return;
            }
            benchmark::DoNotOptimize(r.get());
        }
        const auto t2 = Clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        ours += seconds;
        floor += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * FileCount);
    state.counters["vs_direct"] = floor > 0.0 ? ours / floor : 0.0;
}
BENCHMARK(BM_ResourceLoad)
    ->ArgName("search_paths")
    ->Arg(1)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
