/*
 * Builds, loads and writes the artery font behind a POI atlas: a page of distance-field icons and
 * a page of coloured badges, with the styles as metadata and the SVG sources as appendices. Edits
 * change the entries or icon sizes and mark the builder dirty; buildFont pairs entries with
 * appendices, draws both pages and writes the metadata; write stores the result on disk.
 * loadFromMemory fills the same state from a file's bytes. The icon table holds positions in the
 * appendix list, so syncIcons must run after entries or appendices change and before a page is
 * drawn.
 */
#include "Tulm/Carto/POIAtlasBuilder.h"

#include "Tulm/Carto/Canvas.h"
#include "Tulm/Carto/IconAtlasRasterizer.h"
#include "Tulm/Carto/IconProgress.h"
#include "Tulm/Carto/detail/POIAtlasBuilderInternal.h"
#include "Tulm/Carto/detail/POIStyleDocument.h"
#include "Tulm/Carto/detail/ReadWholeFile.h"
#include "Tulm/Core/AsideFile.h"
#include "Tulm/Core/Logger.h"

#include <tsl/robin_set.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace Tulm::Carto {

namespace {

using Internal = POIAtlas::Builder::Internal;

// Metrics come from a file as floats: 32.7 gives 32, while a value below 1, from 65536 up or not a
// number gives 0 instead of a cast that may be undefined.
uint32_t sizeOf(float metric) {
    return metric >= 1.0f && metric < 65536.0f ? uint32_t(metric) : 0u;
}

// The code after the first "_" of an appendix's name.
bool appendixCode(const std::string& metadata, int32_t& code) {
    // "cafe_120" gives 120 and "cafe_-5" gives -5. from_chars accepts no plus sign or leading
    // space and stops at the first character that is no digit, so text after the number is
    // ignored.
    const size_t underscore = metadata.find('_');
    if (underscore == std::string::npos) {
        return false;
    }
    const char* begin = metadata.data() + underscore + 1;
    const char* end = metadata.data() + metadata.size();
    return std::from_chars(begin, end, code).ec == std::errc();
}

// Pairs the font's appendices with the style entries: an appendix without "_" or whose code has no entry goes;
// an entry without an appendix gets an empty one; an entry's icon file, when it has one, replaces the SVG.
void syncIcons(Internal& in) {
    // The positions held here go stale as soon as an appendix is dropped, so the table is made
    // anew.
    in.iconTable.clear();
    std::vector<ArteryFont::Appendix>& appendices = in.font->appendices;
    std::vector<ArteryFont::Appendix> kept;
    kept.reserve(std::max(appendices.size(), in.entries.size()));
    for (ArteryFont::Appendix& appendix : appendices) {
        int32_t code = 0;
        if (!appendixCode(appendix.metadata, code) || !in.entries.contains(code)) {
            continue;
        }
        // Before the push, the size is the position this appendix is about to get. Of two
        // appendices with one code, the later is the one used.
        in.iconTable.insert_or_assign(code, uint32_t(kept.size()));
        kept.push_back(std::move(appendix));
    }
    appendices = std::move(kept);
    for (const auto& [code, entry] : in.entries) {
        auto found = in.iconTable.find(code);
        uint32_t index = 0;
        if (found != in.iconTable.end()) {
            index = found->second;
        } else {
            index = uint32_t(appendices.size());
            appendices.push_back({entry.name + "_" + std::to_string(code), {}});
            in.iconTable.insert({code, index});
        }
        if (!entry.iconPath.empty()) {
            std::vector<uint8_t> svg;
            // The file is read again on each sync; when that fails, the SVG already in the
            // appendix stays in use.
            if (detail::readWholeFile(entry.iconPath, svg)) {
                appendices[index].data = std::move(svg);
            } else {
                Logger::warn("POIAtlas::Builder::syncIcons() -> cannot read the icon of code {} : {}", code,
                             entry.iconPath);
            }
        }
    }
}

std::vector<detail::StyleRecord> recordsOf(const Internal& in) {
    std::vector<detail::StyleRecord> records;
    records.reserve(in.entries.size());
    for (const auto& [code, entry] : in.entries) {
        records.push_back({code, entry.name, entry.style});
    }
    return records;
}

// The map icon: a disc in the panel colours with its outline, and the icon tinted by the icon colour over it.
void drawMapIcon(const POIAtlas::Style& style, ARFontGlyphImage& icon) {
    const int w = int(icon.width), h = int(icon.height);
    Canvas canvas(w, h);
    canvas.setColor(Canvas::PaintSlot::fill, 0, 0, 0, 0);
    canvas.fillRectangle(0, 0, float(w), float(h));
    const float cx = float(w / 2), cy = float(h / 2);
    // Half the outline lies outside the path and one pixel stays free: a 64 x 64 icon with
    // thickness 2 gives 32 - 2 = 30, so the outline ends at 31.
    const float r = std::min(cx, cy) - (style.panelOutlineThickness * 0.5f + 1.0f);
    canvas.beginPath();
    // An icon too small for its outline gives a negative radius, and no circle is added to the
    // path.
    if (r >= 0.0f) {
        canvas.lineTo(cx + r, cy);
        // Sixteen cubics of pi / 8 each: (4 / 3) tan(pi / 32) is the handle length per unit radius.
        constexpr float step = 0.3926991f;
        constexpr float k = 0.13132188f;
        float px = r, py = 0.0f;
        for (int i = 1; i <= 16; ++i) {
            const float a = float(i) * step;
            const float qx = r * std::cos(a), qy = r * std::sin(a);
            // Both handles lie along the tangent: at (px, py) it points to (-py, px), and at the
            // end point it is followed backwards, to (qy, -qx). All of these are offsets from the
            // centre.
            canvas.bezierCurveTo(cx + px - k * py, cy + py + k * px, cx + qx + k * qy, cy + qy - k * qx, cx + qx,
                                 cy + qy);
            px = qx;
            py = qy;
        }
    }
    const auto color = [&](int slot, uint32_t c) {
        canvas.setColor(slot, float(POIAtlas::Style::channel(c, 0)) / 255.0f,
                        float(POIAtlas::Style::channel(c, 1)) / 255.0f, float(POIAtlas::Style::channel(c, 2)) / 255.0f,
                        float(POIAtlas::Style::channel(c, 3)) / 255.0f);
    };
    color(Canvas::PaintSlot::fill, style.panelBackgroundColor);
    canvas.fill();
    canvas.lineJoin = Canvas::LineJoin::miter;
    if (style.panelOutlineThickness > 0.0f) {
        canvas.setLineWidth(style.panelOutlineThickness);
    }
    color(Canvas::PaintSlot::stroke, style.panelOutlineColor);
    canvas.stroke();

    uint8_t* p = icon.pixels;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    // Each byte is scaled by the icon colour's channel of the same place, alpha included, and
    // rounded: 200 under 128 gives 100.39, stored as 100.
    for (size_t i = 0; i < bytes; ++i) {
        const float k = float(POIAtlas::Style::channel(style.iconColor, int(i & 3)));
        p[i] = uint8_t(std::trunc(float(p[i]) * (k / 255.0f) + 0.5f));
    }
    // One buffer serves both ways: the tinted icon is drawn over the disc first, then overwritten
    // with the finished picture.
    canvas.drawImage(p, w, h, w * 4, 0, 0, float(w), float(h));
    canvas.getImageData(p, w, h, w * 4, 0, 0);
}

// One page of every entry's icon but those already left out; what the page leaves out for its cost is left out
// of the other page too.
bool rasterizePage(Internal& in, int32_t variant, bool distanceField, uint32_t imageType,
                   IconAtlasRasterizer::GlyphCallback callback, tsl::robin_set<int32_t>& refused) {
    ArteryFont& font = *in.font;
    if (font.images.size() < 2) {
        font.images.resize(2);
    }
    ArteryFont::Image& image = font.images[size_t(variant)];
    image.words[ArteryFont::Image::FLAGS] = 0x100;
    image.words[ArteryFont::Image::ENCODING] = 8;
    image.words[ArteryFont::Image::PIXEL_FORMAT] = 8;
    image.words[ArteryFont::Image::IMAGE_TYPE] = imageType;
    image.words[ArteryFont::Image::ORIENTATION] = 1;
    IconAtlasRasterizer rasterizer;
    rasterizer.setTarget(&font).setVariantIndex(variant).setDistanceField(distanceField).setPremultiply(!distanceField);
    if (callback) {
        rasterizer.setGlyphCallback(std::move(callback));
    }
    rasterizer.setProgress(in.progress);
    for (const auto& [code, entry] : in.entries) {
        const auto found = in.iconTable.find(code);
        if (found != in.iconTable.end() && !refused.contains(code)) {
            const std::vector<uint8_t>& svg = font.appendices[found->second].data;
            rasterizer.addIcon(code, svg.data(), svg.size(), ARFontGlyphImage::SVG_TEXT);
        } else if (found != in.iconTable.end() && in.progress) {
            // An icon refused by the earlier page still counts, because buildFont sets the total
            // to two steps per icon.
            ++in.progress->done;
        }
    }
    const bool stored = rasterizer.rasterize();
    // Gone through even when the page was not stored. buildFont hands the same set to the next
    // page, which skips these codes.
    for (const IconAtlasRasterizer::Refusal& r : rasterizer.refused()) {
        const auto entry = in.entries.find(r.code);
        const std::string name =
            (entry != in.entries.end() ? entry->second.name : std::string()) + "_" + std::to_string(r.code);
        Logger::warn("POIAtlas::Builder::buildFont() -> icon {} left out : {}", name, r.reason);
        in.leftOut.push_back(name + ": " + r.reason);
        refused.insert(r.code);
    }
    return stored;
}

} // namespace

// Defined here, where Internal is complete, as the unique_ptr needs for creating and deleting it.
// Moving hands the state over, so a moved-from builder has none and may only be destroyed or
// assigned to.
POIAtlas::Builder::Builder() : internal(std::make_unique<Internal>()) {}
POIAtlas::Builder::~Builder() = default;
POIAtlas::Builder::Builder(Builder&&) noexcept = default;
POIAtlas::Builder& POIAtlas::Builder::operator=(Builder&&) noexcept = default;

POIAtlas::Builder& POIAtlas::Builder::setPrimaryIconSize(uint32_t size) {
    // Setting the size it already has does not ask for a rebuild.
    if (internal->primaryIconSize != size) {
        internal->primaryIconSize = size;
        internal->dirty = true;
    }
    return *this;
}

POIAtlas::Builder& POIAtlas::Builder::setSecondaryIconSize(uint32_t size) {
    if (internal->secondaryIconSize != size) {
        internal->secondaryIconSize = size;
        internal->dirty = true;
    }
    return *this;
}

POIAtlas::Builder& POIAtlas::Builder::addStyle(const std::string& name, int32_t code, const Style& style,
                                               const char* iconPath) {
    // Replaces the whole entry of the code. Without an icon path, an SVG already in the font's
    // appendix for that code stays in use at the next sync.
    internal->entries.insert_or_assign(code, Internal::StyleEntry{name, code, iconPath ? iconPath : "", style});
    internal->dirty = true;
    return *this;
}

POIAtlas::Builder& POIAtlas::Builder::removeStyle(int32_t code) {
    // The appendix of the code is still in the font here; syncIcons drops it at the next rebuild.
    if (internal->entries.erase(code) > 0) {
        internal->dirty = true;
    }
    return *this;
}

void POIAtlas::Builder::codes(std::vector<int32_t>& out) const {
    out.clear();
    out.reserve(internal->entries.size());
    for (const auto& [code, entry] : internal->entries) {
        out.push_back(code);
    }
}

POIAtlas::Builder& POIAtlas::Builder::setProgress(IconProgress* progress) {
    // Only the pointer is kept, so the progress must outlive the builds that use it; null turns
    // reporting and stopping off.
    internal->progress = progress;
    return *this;
}

const std::vector<std::string>& POIAtlas::Builder::leftOut() const {
    return internal->leftOut;
}

uint32_t POIAtlas::Builder::primaryIconSize() const {
    return internal->primaryIconSize;
}

uint32_t POIAtlas::Builder::secondaryIconSize() const {
    return internal->secondaryIconSize;
}

bool POIAtlas::Builder::isDirty() const {
    return internal->dirty;
}

const ArteryFont* POIAtlas::Builder::arteryFont() const {
    return internal->font.get();
}

bool POIAtlas::Builder::load(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!detail::readWholeFile(path, bytes)) {
        Logger::fatal("POIAtlas::Builder::load() -> cannot read : {}", path);
        if (error) {
            *error = "cannot read " + path;
        }
        return false;
    }
    return loadFromMemory(bytes.data(), bytes.size(), error);
}

bool POIAtlas::Builder::loadFromMemory(const void* data, size_t size, std::string* error) {
    // Parsed into a font of its own, so the one held now is replaced only when the file passes
    // every test below.
    auto font = std::make_unique<ArteryFont>();
    std::string reason;
    std::vector<detail::StyleRecord> records;
    if (!font->parse(data, size)) {
        reason = "not an artery-font file";
    } else if (font->variants.size() < 2) {
        reason = "fewer than two variants";
    } else {
        // Read before anything changes, so a document that does not read leaves the builder as it was.
        detail::readStyleDocument(font->metadata, false, true, records, reason);
    }
    if (!reason.empty()) {
        Logger::fatal("POIAtlas::Builder::load() -> {}", reason);
        if (error) {
            *error = reason;
        }
        return false;
    }
    Internal& in = *internal;
    in.primaryIconSize = sizeOf(font->variants[0].metrics[0]);
    in.secondaryIconSize = sizeOf(font->variants[1].metrics[0]);
    in.entries.clear();
    in.iconTable.clear();
    // Replacing a font means its pages may no longer match the styles: rebuild.
    in.dirty = in.font != nullptr;
    // Must follow the dirty mark above, which asks whether a font was held before this one.
    in.font = std::move(font);
    for (detail::StyleRecord& r : records) {
        // No icon path is set: the SVGs come with the font's appendices, and syncIcons leaves
        // those alone when the path is empty.
        in.entries.insert_or_assign(r.code, Internal::StyleEntry{std::move(r.name), r.code, {}, r.style});
    }
    syncIcons(in);
    return true;
}

// Gives the font for the current styles, or null when a page fails or is stopped. A font not
// marked dirty is returned as it is; otherwise its variants, pages and metadata are made again in
// place, so a pointer from an earlier call sees its contents change. The builder keeps ownership.
ArteryFont* POIAtlas::Builder::buildFont() {
    Internal& in = *internal;
    if (in.font && !in.dirty) {
        return in.font.get();
    }
    if (in.font) {
        // The appendices are kept: for entries that came from a loaded file they hold the SVG,
        // which has no path to be read from again.
        in.font->variants.clear();
        in.font->images.clear();
        in.font->metadata.clear();
        in.font->metadataFormat = 0;
    } else {
        in.font = std::make_unique<ArteryFont>();
    }
    in.font->appendices.reserve(in.entries.size());
    in.font->variants.resize(2);
    for (size_t i = 0; i < 2; ++i) {
        ArteryFont::Variant& v = in.font->variants[i];
        v.words[0] = 0x100;
        v.words[2] = 14;
        v.metrics[0] = float(i == 0 ? in.primaryIconSize : in.secondaryIconSize);
        v.metrics[1] = 20.0f;
        v.metrics[2] = 1.0f;
        v.metrics[3] = 0.5f;
        v.metrics[4] = 0.5f;
        v.metrics[5] = 1.0f;
    }
    // Comes before the progress total, which counts the icon table, and before the pages, which
    // find their SVGs through it.
    syncIcons(in);
    in.leftOut.clear();
    if (in.progress) {
        in.progress->done = 0;
        // Each icon is counted once per page: 40 icons make 80 steps.
        in.progress->total = uint32_t(std::min<size_t>(2 * in.iconTable.size(), UINT32_MAX));
    }
    // A stop and a failure both come back from the page as false; this tells them apart for the
    // log.
    const auto stopped = [&in] { return in.progress && in.progress->stop.load(); };
    tsl::robin_set<int32_t> refused(16);
    refused.max_load_factor(0.5f);
    if (!rasterizePage(in, 0, true, 7, nullptr, refused)) {
        if (stopped()) {
            Logger::info("POIAtlas::Builder::buildFont() -> stopped");
        } else {
            Logger::fatal("POIAtlas::Builder::buildFont() -> the vector icons do not fit a page");
        }
        // The font is not what the styles ask for: a later build starts again.
        in.dirty = true;
        return nullptr;
    }
    const auto badge = [&in](ARFontGlyphImage& icon) {
        const auto entry = in.entries.find(icon.code);
        drawMapIcon(entry != in.entries.end() ? entry->second.style : Style{}, icon);
    };
    if (!rasterizePage(in, 1, false, 1, badge, refused)) {
        if (stopped()) {
            Logger::info("POIAtlas::Builder::buildFont() -> stopped");
        } else {
            Logger::fatal("POIAtlas::Builder::buildFont() -> the map icons do not fit a page");
        }
        // The font now exists with its vector page drawn; unmarked, it could be returned as
        // finished by the test at the top of the next call.
        in.dirty = true;
        return nullptr;
    }
    // Written last, so a build that fails part way carries no styles. POIAtlas::Builder::build and
    // loadFromMemory read the styles back from here.
    in.font->metadata = detail::writeStyleDocument(recordsOf(in));
    in.font->metadataFormat = 2;
    return in.font.get();
}

// Works in stages: the files are first written aside, then the atlas is put in place, and only
// after that the side files. The result speaks for the atlas alone; a side file that fails is
// logged and given up.
bool POIAtlas::Builder::write(const std::string& path) {
    ArteryFont* font = buildFont();
    if (!font) {
        return false;
    }
    const std::vector<uint8_t> bytes = font->write();
    if (bytes.empty()) {
        Logger::fatal("POIAtlas::Builder::write() -> the atlas does not fit the file format : {}", path);
        return false;
    }
    const auto view = [](const std::vector<uint8_t>& b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    AsideFile atlas;
    if (!atlas.open(path, FileMode::KEEP) || !atlas.write(view(bytes))) {
        Logger::fatal("POIAtlas::Builder::write() -> cannot write {} : errno {}", path, atlas.error());
        atlas.discard();
        return false;
    }
    // Every side file is whole beside its path before the atlas goes into place; none goes in if it does not.
    struct Side {
        std::string path;
        std::string_view bytes;
        AsideFile file;
        bool ready = false;
    };
    // The views point into the font's pages and metadata, so the font must not be rebuilt before
    // the writes are done. For "poi.bin" the names are "poi.bin.0.png", "poi.bin.1.png" and
    // "poi.bin.style.json".
    Side sides[3];
    sides[0].path = path + ".0.png";
    sides[0].bytes = font->images.size() > 0 ? view(font->images[0].data) : std::string_view();
    sides[1].path = path + ".1.png";
    sides[1].bytes = font->images.size() > 1 ? view(font->images[1].data) : std::string_view();
    sides[2].path = path + ".style.json";
    sides[2].bytes = font->metadata;
    for (Side& side : sides) {
        side.ready = side.file.open(side.path, FileMode::KEEP) && side.file.write(side.bytes);
        if (!side.ready) {
            Logger::warn("POIAtlas::Builder::write() -> cannot write {} : errno {}", side.path, side.file.error());
            side.file.discard();
        }
    }
    // The turning point: a failure up to here returns false and discards the side files, while
    // past it the call returns true whatever becomes of them.
    if (!atlas.commit()) {
        Logger::fatal("POIAtlas::Builder::write() -> cannot write {} : errno {}", path, atlas.error());
        for (Side& side : sides) {
            side.file.discard();
        }
        return false;
    }
    for (Side& side : sides) {
        if (side.ready && !side.file.commit()) {
            Logger::warn("POIAtlas::Builder::write() -> cannot write {} : errno {}", side.path, side.file.error());
        }
    }
    return true;
}

} // namespace Tulm::Carto
