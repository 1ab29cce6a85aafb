// The mp4 picture-size probe against ffprobe on files ffmpeg makes at test time (the two box orders, a 64-bit
// media box, a track header without a size), damaged files that must end the search, and the aspect lock that
// follows the probed size.
#include "studio/ar/VideoARItem.h"

#include "ARFixture.h"
#include "studio/ar/AudioARItem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ARTest;
namespace fs = std::filesystem;

namespace {

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 std::streamsize(bytes.size()));
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
}

uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Where the header of the first box of the type starts (a plain search of the bytes), or npos.
size_t findBoxHeader(const std::vector<uint8_t>& bytes, const char* type) {
    for (size_t i = 4; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], type, 4) == 0) {
            return i - 4;
        }
    }
    return std::string::npos;
}

// ffprobe's width and height of the first video stream.
bool ffprobeSize(const fs::path& path, uint32_t& width, uint32_t& height) {
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" +
                                path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return false;
    }
    const int read = std::fscanf(pipe, "%u,%u", &width, &height);
    return pclose(pipe) == 0 && read == 2;
}

class VideoSize : public ProjectFixture {
protected:
    void SetUp() override {
        if (!haveTool("ffmpeg") || !haveTool("ffprobe")) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
    }
    // A one-frame H.264 file of the size; moov after the media unless `faststart`.
    fs::path make(const std::string& name, int width, int height, bool faststart = false) {
        const fs::path path = folder / name;
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                                    std::to_string(height) +
                                    ":rate=1:duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p " +
                                    (faststart ? "-movflags +faststart " : "") + "'" + path.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    static void expectProbeAsFfprobe(const fs::path& path, const char* what) {
        uint32_t expectedWidth = 0, expectedHeight = 0;
        ASSERT_TRUE(ffprobeSize(path, expectedWidth, expectedHeight)) << what;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(VideoARItem::probeVideoSize(path.string(), width, height)) << what;
        EXPECT_EQ(width, expectedWidth) << what;
        EXPECT_EQ(height, expectedHeight) << what;
    }
};

} // namespace

TEST_F(VideoSize, ReadsWhatFfprobeReads) {
    const fs::path last = make("last.mp4", 1920, 1080);
    const fs::path first = make("first.mp4", 640, 360, true);
    std::vector<uint8_t> bytes = readBytes(last);
    ASSERT_LT(findBoxHeader(bytes, "moov"), bytes.size());
    EXPECT_GT(findBoxHeader(bytes, "moov"), findBoxHeader(bytes, "mdat")) << "ffmpeg writes moov last by default";
    std::vector<uint8_t> faststart = readBytes(first);
    EXPECT_LT(findBoxHeader(faststart, "moov"), findBoxHeader(faststart, "mdat"));
    expectProbeAsFfprobe(last, "moov last");
    expectProbeAsFfprobe(first, "faststart");

    // The 8-byte "free" box ffmpeg reserves in front of the media box is what it widens into a 64-bit header for
    // media over 4 GiB: size 1, then the size in the 8 bytes after the type. The samples stay where they are.
    const size_t free = findBoxHeader(bytes, "free");
    const size_t mdat = findBoxHeader(bytes, "mdat");
    ASSERT_EQ(get32(bytes, free), 8u);
    ASSERT_EQ(mdat, free + 8);
    const uint64_t mediaSize = get32(bytes, mdat) + 8;
    put32(bytes, free, 1);
    std::memcpy(&bytes[free + 4], "mdat", 4);
    put32(bytes, free + 8, uint32_t(mediaSize >> 32));
    put32(bytes, free + 12, uint32_t(mediaSize));
    const fs::path wide = folder / "wide.mp4";
    writeBytes(wide, bytes);
    expectProbeAsFfprobe(wide, "64-bit media box");

    // A track header without a size: the first sample entry has it.
    std::vector<uint8_t> zero = readBytes(last);
    const size_t tkhd = findBoxHeader(zero, "tkhd");
    ASSERT_EQ(zero[tkhd + 8], 0) << "a version 0 track header";
    put32(zero, tkhd + 8 + 76, 0);
    put32(zero, tkhd + 8 + 80, 0);
    const fs::path sizeless = folder / "sizeless.mp4";
    writeBytes(sizeless, zero);
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(VideoARItem::probeVideoSize(sizeless.string(), width, height));
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
}

TEST_F(VideoSize, DamagedFilesEndTheSearch) {
    const fs::path path = make("v.mp4", 320, 240);
    const std::vector<uint8_t> good = readBytes(path);
    const size_t moov = findBoxHeader(good, "moov");
    const size_t trak = findBoxHeader(good, "trak");
    const size_t tkhd = findBoxHeader(good, "tkhd");
    ASSERT_LT(tkhd, good.size());
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Cut inside the track header, inside moov's header and one byte short of the end.
    for (size_t length : {tkhd + 40, moov + 4, good.size() - 1}) {
        cases.push_back({"cut at " + std::to_string(length), {good.begin(), good.begin() + long(length)}});
    }
    // Sizes below the 8-byte header would move the search backwards or nowhere.
    for (uint32_t size = 2; size <= 7; ++size) {
        for (size_t at : {size_t(0), trak}) {
            std::vector<uint8_t> bytes = good;
            put32(bytes, at, size);
            cases.push_back({"size " + std::to_string(size) + " at " + std::to_string(at), bytes});
        }
    }
    // A child that runs past its parent's end, a box past the end of the file, and size 0.
    std::vector<uint8_t> past = good;
    put32(past, trak, get32(good, moov) + 16);
    cases.push_back({"trak past moov", past});
    std::vector<uint8_t> beyond = good;
    put32(beyond, moov, get32(good, moov) + 1);
    cases.push_back({"moov past the end", beyond});
    std::vector<uint8_t> open = good;
    put32(open, 0, 0);
    cases.push_back({"size 0", open});
    cases.push_back({"empty", {}});
    for (const Case& c : cases) {
        const fs::path damaged = folder / "damaged.mp4";
        writeBytes(damaged, c.bytes);
        uint32_t width = 7, height = 7;
        EXPECT_FALSE(VideoARItem::probeVideoSize(damaged.string(), width, height)) << c.what;
    }
    uint32_t width = 0, height = 0;
    EXPECT_FALSE(VideoARItem::probeVideoSize((folder / "missing.mp4").string(), width, height));
    EXPECT_FALSE(VideoARItem::probeVideoSize(folder.path().string(), width, height)) << "a folder";
}

TEST_F(VideoSize, TheAspectLockFollowsTheProbedPicture) {
    Layer* layer = addLayer(addStage(), LayerType::Object);
    auto* video = addItem<VideoARItem>(layer);
    Asset* full = addAssetAt(make("full.mp4", 1920, 1080).string());
    video->asset.set(full);
    video->update();
    EXPECT_EQ(video->pictureWidth, 1920u);
    EXPECT_EQ(video->pictureHeight, 1080u);
    EXPECT_FLOAT_EQ(video->width, 2.0f);
    EXPECT_FLOAT_EQ(video->height, 1.125f);
    // The alpha mask takes the lower half of the picture.
    video->isVideoContainsAlphaMask = true;
    video->pendingFlags |= VideoARItem::AlphaMaskChanged;
    video->update();
    EXPECT_FLOAT_EQ(video->height, 0.5625f);
    EXPECT_EQ(video->contentBounds().center, double3(0.0, 0.28125, 0.0));
    EXPECT_EQ(video->contentBounds().halfExtent, double3(1.0, 0.28125, 0.15));
    // Without the lock the height stays.
    video->lockAspectRatio = false;
    video->width = 4.0f;
    video->pendingFlags |= VideoARItem::HeightChanged;
    video->update();
    EXPECT_FLOAT_EQ(video->height, 0.5625f);

    // A file that is no mp4 leaves the size unknown and turns the lock and the mask off; the height stays.
    video->lockAspectRatio = true;
    Asset* text = addAsset("notes.mp4", "not a video");
    video->asset.set(text);
    video->update();
    EXPECT_EQ(video->pictureWidth, 0u);
    EXPECT_FALSE(video->lockAspectRatio);
    EXPECT_FALSE(video->isVideoContainsAlphaMask);
    EXPECT_FLOAT_EQ(video->height, 0.5625f);
    // Nothing changed since: the file is not read again.
    std::filesystem::copy_file(full->filePath(), text->filePath(), fs::copy_options::overwrite_existing);
    video->update();
    EXPECT_EQ(video->pictureWidth, 0u);
}
