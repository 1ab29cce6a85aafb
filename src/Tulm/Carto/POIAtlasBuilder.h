#pragma once

#include "Tulm/Carto/POIAtlas.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm {
class ArteryFont;
struct IconProgress;
}

namespace Tulm::Carto {

// Turns POI styles and their SVG icons into a POI atlas: an artery font with two rasterised icon pages (vector
// icons as distance fields at the primary size, map icons as badges at the secondary size), one appendix per style
// holding its SVG source under "name_code", and the style document as its metadata. It writes that font as an
// atlas file with three side files (".0.png", ".1.png", ".style.json") and makes `POIAtlas` objects from it. It
// can adopt an existing atlas, from a file or from memory: an adopted atlas nobody changed is used as stored,
// without rasterising anything.
//
// The "Generate POI Atlas" flow: `POIAtlas::loadStylesJson`, then for each picked file named NAME_CODE.svg whose
// code the table has, `addStyle`(NAME, CODE, that style, the file's path); `setSecondaryIconSize`(64),
// `setPrimaryIconSize`(128) and `write`.
//
// An icon whose distance field would cost more than an icon may (thousands of contours) is left out of both
// pages, logged by name and listed in `leftOut`; its style and SVG stay.
//
// One thread at a time: `build` on the main thread (it makes fonts of the context); `write` may run on a worker,
// with a progress another thread reads (`setProgress`). A builder is not shared between threads.
class POIAtlas::Builder {
public:
    // A new builder has no styles, no font and is not dirty.
    Builder();
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // Cell sizes in pixels; each marks the builder dirty only when it changes the value.
    Builder& setPrimaryIconSize(uint32_t size);
    Builder& setSecondaryIconSize(uint32_t size);
    // Creates or replaces the style of the code. An empty or null icon path keeps the SVG the atlas already
    // holds for the code; a set one is read again at every build.
    Builder& addStyle(const std::string& name, int32_t code, const Style& style, const char* iconPath);
    Builder& removeStyle(int32_t code);
    // The codes of every style, in table order.
    void codes(std::vector<int32_t>& out) const;

    // Adopts the atlas in the file, or in memory. A file that cannot be read, data that is not an artery font
    // with at least two variants, or a style document that does not read leaves the builder as it was; false,
    // with `error` saying why (also logged).
    bool load(const std::string& path, std::string* error = nullptr);
    bool loadFromMemory(const void* data, size_t size, std::string* error = nullptr);

    // A new atlas named `name` (its fonts "Carto::poi_vector_icon_NAME" and "Carto::poi_map_icon_NAME"), owned by
    // the caller; null (logged) when the font cannot be built. The atlas takes what it needs from the font while
    // it is made: the builder may go afterwards.
    std::unique_ptr<POIAtlas> build(Context* context, const std::string& name);
    // Writes the atlas file and its side files, each beside its path and renamed into place once whole: false,
    // with no file changed, when nothing can be built or the atlas file cannot be written; the side files are then
    // not written either. A side file that fails leaves its old file and is logged.
    bool write(const std::string& path);

    // The icons of both pages are counted into `progress` as they are converted (its total set at each build) and
    // a stop request fails the build; not owned, null for none.
    Builder& setProgress(IconProgress* progress);
    // The icons the last build left out for their cost, each as "NAME_CODE: why".
    const std::vector<std::string>& leftOut() const;

    uint32_t primaryIconSize() const;
    uint32_t secondaryIconSize() const;
    bool isDirty() const;
    // The font built or adopted so far, or null.
    const ArteryFont* arteryFont() const;

    struct Internal;

private:
    // The font as it stands when nothing changed, else rebuilt; null when a page could not be built.
    ArteryFont* buildFont();

    std::unique_ptr<Internal> internal;
};

} // namespace Tulm::Carto
