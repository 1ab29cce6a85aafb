// The video item's mp4 size probe on a 6 GiB file whose moov box comes after the media (the layout of a long
// recording ffmpeg wrote without faststart), made sparse so that it costs no disk: ffmpeg's one-second clip with
// its media box widened to 64 bits and stretched to 6 GiB, moov after it. Its peer is ffprobe reading the same
// file's picture size; `ratio` is the probe's time over ffprobe's.
#include "studio/ar/VideoARItem.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMediaSize = uint64_t(6) << 30;

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = uint8_t(v >> (56 - 8 * i));
    }
}

// ftyp, free, mdat, moov as ffmpeg writes them, rewritten as ftyp, a 64-bit mdat of 6 GiB holding the clip's
// samples where they were, and moov. Empty on failure.
fs::path makeLargeFile(const fs::path& folder) {
    const fs::path clip = folder / "clip.mp4";
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=1:duration=1 -c:v libx264 "
                                "-preset ultrafast -pix_fmt yuv420p '" +
                                clip.string() + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream in(clip, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    size_t at = 0, freeAt = 0, mdatAt = 0, moovAt = 0;
    while (at + 8 <= bytes.size()) {
        const uint32_t size = be32(&bytes[at]);
        const char* type = reinterpret_cast<const char*>(&bytes[at + 4]);
        if (std::memcmp(type, "free", 4) == 0) {
            freeAt = at;
        } else if (std::memcmp(type, "mdat", 4) == 0) {
            mdatAt = at;
        } else if (std::memcmp(type, "moov", 4) == 0) {
            moovAt = at;
        }
        if (size < 8) {
            return {};
        }
        at += size;
    }
    if (!freeAt || mdatAt != freeAt + 8 || moovAt < mdatAt) {
        return {};
    }
    const fs::path large = folder / "large.mp4";
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {};
    }
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + long(moovAt));
    // The free box and the media box's header become one 16-byte header: size 1, "mdat", the 64-bit size.
    uint8_t* wide = &head[freeAt];
    wide[0] = wide[1] = wide[2] = 0;
    wide[3] = 1;
    std::memcpy(wide + 4, "mdat", 4);
    put64(wide + 8, kMediaSize);
    const off_t moovOffset = off_t(freeAt + kMediaSize);
    const bool written = ::write(fd, head.data(), head.size()) == ssize_t(head.size()) &&
                         ::pwrite(fd, &bytes[moovAt], bytes.size() - moovAt, moovOffset) ==
                             ssize_t(bytes.size() - moovAt);
    ::close(fd);
    return written ? large : fs::path();
}

bool ffprobeSize(const fs::path& path, uint32_t& width, uint32_t& height) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return false;
    }
    const int read = std::fscanf(pipe, "%u,%u", &width, &height);
    return pclose(pipe) == 0 && read == 2;
}

void BM_ProbeSparseMoovLast(benchmark::State& state) {
    static BenchFolder folder("velmora-video-probe");
    static const fs::path file = folder.path().empty() ? fs::path() : makeLargeFile(folder.path());
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the file (is it installed?)");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double ours = 0.0;
    double peer = 0.0;
    for (auto _ : state) {
        uint32_t width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
        const auto t0 = Clock::now();
        const bool probed = Tulm::Studio::IntegrationUI::VideoARItem::probeVideoSize(file.string(), width, height);
        const auto t1 = Clock::now();
        const bool answered = ffprobeSize(file, expectedWidth, expectedHeight);
        const auto t2 = Clock::now();
        if (!probed || !answered || width != expectedWidth || height != expectedHeight) {
            state.SkipWithError("the probe and ffprobe disagree");
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        ours += seconds;
        peer += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
    state.counters["file_GiB"] = double(fs::file_size(file)) / double(uint64_t(1) << 30);
}
BENCHMARK(BM_ProbeSparseMoovLast)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

} // namespace
