#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct ImFontAtlas;
struct ImFontConfig;

namespace Tulm::UI {

// One build of a UI font atlas, in three steps so that the slow one can run on a worker thread: `prepare` takes
// what the build needs from the atlas (on the thread that owns the atlas), `run` rasterises the glyphs and packs
// them (on any thread: it touches neither the atlas nor the UI library, whose allocator counts into the current
// UI context), and `install` gives the atlas's fonts their glyphs and metrics (on the owning thread again, outside
// a UI frame). The result is the UI library's own stb_truetype build of the same configurations, pixel for pixel
// and glyph for glyph. The pixels (one byte a pixel) stay with the build for the caller to upload.
class FontAtlasBuild {
public:
    // The configurations of `atlas` that `take` accepts (all of them without it), with the atlas's own custom
    // rectangles (the mouse cursors and the lines, registered here when they are not yet).
    static std::unique_ptr<FontAtlasBuild> prepare(ImFontAtlas& atlas,
                                                   const std::function<bool(const ImFontConfig&)>& take = {});
    ~FontAtlasBuild();
    FontAtlasBuild(const FontAtlasBuild&) = delete;
    FontAtlasBuild& operator=(const FontAtlasBuild&) = delete;

    // False when a face does not read; then nothing is rasterised.
    bool run();
    // The atlas's fonts get this build's glyphs (the fonts of configurations not taken keep none from them) and
    // the atlas its size and custom rectangles; the atlas keeps no pixels. False, changing nothing, before a
    // successful run or when the atlas's fonts or custom rectangles changed since `prepare`.
    bool install(ImFontAtlas& atlas);

    bool succeeded() const { return ran; }
    int width() const { return texWidth; }
    int height() const { return texHeight; }
    const uint8_t* pixels() const { return coverage.get(); }
    // Hands the pixels over; the build has none afterwards.
    std::unique_ptr<uint8_t[]> takePixels() { return std::move(coverage); }

    struct Source;

private:
    FontAtlasBuild() = default;

    std::vector<Source> sources;
    std::vector<uint16_t> customSizes; // width, height of each custom rectangle
    std::vector<uint16_t> customPlaces; // x, y of each, once packed
    int fontCount = 0;
    int padding = 1;
    int desiredWidth = 0;
    bool powerOfTwoHeight = true;
    bool ran = false;
    int texWidth = 0;
    int texHeight = 0;
    std::unique_ptr<uint8_t[]> coverage;
};

} // namespace Tulm::UI
