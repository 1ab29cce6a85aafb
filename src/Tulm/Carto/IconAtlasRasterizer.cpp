#include "Tulm/Carto/IconAtlasRasterizer.h"

#include "Tulm/Carto/IconProgress.h"
#include "Tulm/Carto/detail/IconColorMask.h"
#include "Tulm/Carto/detail/IconDistanceField.h"
#include "Tulm/Carto/detail/ReadWholeFile.h"
#include "Tulm/Carto/detail/SvgOutline.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Text/ArteryFont.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

namespace Tulm {

ARFontGlyphImage::ARFontGlyphImage(const ARFontGlyphImage& other)
    : code(other.code), width(other.width), height(other.height), bytesPerPixel(other.bytesPerPixel),
      pixels(other.pixels), size(other.size), owned(other.owned), kind(other.kind), path(other.path),
      glyphIndex(other.glyphIndex), storage(other.storage) {
    if (owned) {
        pixels = storage.data();
    }
}

ARFontGlyphImage& ARFontGlyphImage::operator=(const ARFontGlyphImage& other) {
    if (this != &other) {
        ARFontGlyphImage copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ARFontGlyphImage::ARFontGlyphImage(ARFontGlyphImage&& other) noexcept
    : code(other.code), width(other.width), height(other.height), bytesPerPixel(other.bytesPerPixel),
      pixels(other.pixels), size(other.size), owned(other.owned), kind(other.kind), path(std::move(other.path)),
      glyphIndex(other.glyphIndex), storage(std::move(other.storage)) {
    // A moved vector keeps its buffer, so owned pixels still point into it; a borrowed source is shared.
    other.release();
}

ARFontGlyphImage& ARFontGlyphImage::operator=(ARFontGlyphImage&& other) noexcept {
    if (this != &other) {
        code = other.code;
        width = other.width;
        height = other.height;
        bytesPerPixel = other.bytesPerPixel;
        pixels = other.pixels;
        size = other.size;
        owned = other.owned;
        kind = other.kind;
        path = std::move(other.path);
        glyphIndex = other.glyphIndex;
        storage = std::move(other.storage);
        if (owned) {
            pixels = storage.data();
        }
        other.release();
    }
    return *this;
}

void ARFontGlyphImage::own(std::vector<uint8_t> bytes) {
    storage = std::move(bytes);
    pixels = storage.data();
    size = storage.size();
    owned = true;
}

void ARFontGlyphImage::release() {
    if (owned) {
        storage.clear();
        storage.shrink_to_fit();
        owned = false;
    }
    pixels = nullptr;
    size = 0;
}

namespace {

using PageSize = IconAtlasRasterizer::PageSize;
constexpr uint32_t LARGEST = 8192;

enum class Converted { PIXELS, SKIPPED, TOO_LARGE, TOO_COSTLY };

struct Bitmap {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    double scale = 1.0;
    // What a distance field refused would have cost.
    Carto::detail::IconDistanceField::Cost cost;
};

// The bitmap size of a drawing Ws x Hs at icon size S: S wide and as high as the drawing scales to, or the
// drawing's own size when S is 0. Sizes past the largest page are not made.
Converted fit(double ws, double hs, uint32_t iconSize, bool distanceField, Bitmap& out) {
    if (!(ws > 0.0) || !(hs > 0.0) || !std::isfinite(ws) || !std::isfinite(hs)) {
        return Converted::SKIPPED;
    }
    double w = 0.0, h = 0.0, s = 1.0;
    if (iconSize > 0) {
        w = iconSize;
        s = w / ws;
        h = std::trunc(s * hs);
    } else {
        w = std::trunc(ws);
        h = std::trunc(hs);
        s = distanceField ? 1.0 : w / ws;
    }
    if (w > LARGEST || h > LARGEST) {
        return Converted::TOO_LARGE;
    }
    if (!(w >= 1.0) || !(h >= 1.0)) {
        return Converted::SKIPPED;
    }
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    out.scale = s;
    return Converted::PIXELS;
}

// Drawing state of one run, made when the first icon needs it.
struct Renderers {
    std::unique_ptr<Carto::detail::IconDistanceField> distance;
    std::unique_ptr<Carto::detail::IconColorMask> color;
    int range = 0;
};

Converted convertSvg(std::string_view text, bool distanceField, uint32_t iconSize, Renderers& renderers,
                     Bitmap& out) {
    if (distanceField) {
        Carto::detail::SvgOutline outline;
        if (!outline.import(text)) {
            return Converted::SKIPPED;
        }
        const Converted fitted = fit(outline.width, outline.height, iconSize, true, out);
        if (fitted != Converted::PIXELS) {
            return fitted;
        }
        if (!renderers.distance) {
            renderers.distance = std::make_unique<Carto::detail::IconDistanceField>(renderers.range);
        }
        if (renderers.distance->render(outline, out.scale, out.width, out.height, out.rgba, &out.cost)) {
            return Converted::PIXELS;
        }
        return out.cost.affordable() ? Converted::SKIPPED : Converted::TOO_COSTLY;
    }
    if (!renderers.color) {
        renderers.color = std::make_unique<Carto::detail::IconColorMask>();
    }
    Carto::detail::IconColorMask& mask = *renderers.color;
    if (!mask.load(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        return Converted::SKIPPED;
    }
    const Converted fitted = fit(mask.width(), mask.height(), iconSize, false, out);
    if (fitted != Converted::PIXELS) {
        return fitted;
    }
    return mask.render(out.scale, double(IconAtlasRasterizer::COLOR_ENLARGEMENT), out.width, out.height, out.rgba)
               ? Converted::PIXELS
               : Converted::SKIPPED;
}

Converted convertPng(const uint8_t* data, size_t size, Bitmap& out) {
    int w = 0, h = 0, channels = 0;
    if (!data || size == 0 || size > size_t(INT32_MAX) || !stbi_info_from_memory(data, int(size), &w, &h, &channels)) {
        return Converted::SKIPPED;
    }
    if (uint32_t(w) > LARGEST || uint32_t(h) > LARGEST) {
        return Converted::TOO_LARGE;
    }
    // 16-bit images come down to their high byte.
    stbi_uc* decoded = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!decoded) {
        return Converted::SKIPPED;
    }
    out.width = uint32_t(w);
    out.height = uint32_t(h);
    out.rgba.assign(decoded, decoded + size_t(w) * size_t(h) * 4);
    stbi_image_free(decoded);
    return Converted::PIXELS;
}

bool isSvgPath(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == "svg";
}

Converted convert(const ARFontGlyphImage& icon, bool distanceField, uint32_t iconSize, Renderers& renderers,
                  Bitmap& out) {
    switch (icon.kind) {
    case ARFontGlyphImage::FILE_PATH: {
        std::vector<uint8_t> bytes;
        if (!Carto::detail::readWholeFile(icon.path, bytes)) {
            return Converted::SKIPPED;
        }
        if (isSvgPath(icon.path)) {
            return convertSvg({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, distanceField, iconSize,
                              renderers, out);
        }
        return convertPng(bytes.data(), bytes.size(), out);
    }
    case ARFontGlyphImage::SVG_TEXT:
        if (!icon.pixels || icon.size == 0) {
            return Converted::SKIPPED;
        }
        return convertSvg({reinterpret_cast<const char*>(icon.pixels), icon.size}, distanceField, iconSize, renderers,
                          out);
    case ARFontGlyphImage::PNG_BYTES:
        return convertPng(icon.pixels, icon.size, out);
    case ARFontGlyphImage::RGBA_PIXELS:
        if (icon.width > LARGEST || icon.height > LARGEST) {
            return Converted::TOO_LARGE;
        }
        if (!icon.pixels || icon.width == 0 || icon.height == 0 ||
            icon.size != size_t(icon.width) * icon.height * 4) {
            return Converted::SKIPPED;
        }
        out.width = icon.width;
        out.height = icon.height;
        out.rgba.assign(icon.pixels, icon.pixels + icon.size);
        return Converted::PIXELS;
    default:
        return Converted::SKIPPED;
    }
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Sizes and positions of the packing as stb lays them out; the first page size that takes every rectangle.
bool pack(std::vector<stbrp_rect>& rects, PageSize& chosen) {
    std::vector<stbrp_node> nodes;
    for (const PageSize& size : IconAtlasRasterizer::PAGE_SIZES) {
        nodes.assign(size.width, stbrp_node{});
        stbrp_context context;
        stbrp_init_target(&context, int(size.width), int(size.height), nodes.data(), int(size.width));
        if (rects.empty() || stbrp_pack_rects(&context, rects.data(), int(rects.size())) == 1) {
            chosen = size;
            return true;
        }
    }
    return false;
}

} // namespace

IconAtlasRasterizer::IconAtlasRasterizer() : table(16) {
    table.max_load_factor(0.5f);
}

IconAtlasRasterizer::~IconAtlasRasterizer() = default;
IconAtlasRasterizer::IconAtlasRasterizer(IconAtlasRasterizer&&) noexcept = default;
IconAtlasRasterizer& IconAtlasRasterizer::operator=(IconAtlasRasterizer&&) noexcept = default;

IconAtlasRasterizer& IconAtlasRasterizer::setTarget(ArteryFont* font) {
    target = font;
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::setVariantIndex(int32_t index) {
    variantIndex = index;
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::setDistanceField(bool on) {
    distanceField = on;
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::setPremultiply(bool on) {
    premultiply = on;
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::setGlyphCallback(GlyphCallback callback) {
    glyphCallback = std::move(callback);
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::setProgress(IconProgress* shared) {
    progress = shared;
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::addIcon(int32_t code, const void* data, size_t size, int32_t kind) {
    ARFontGlyphImage icon;
    icon.code = code;
    icon.pixels = const_cast<uint8_t*>(static_cast<const uint8_t*>(data));
    icon.size = data ? size : 0;
    icon.kind = kind;
    table.insert_or_assign(code, std::move(icon));
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::addIcon(int32_t code, std::vector<uint8_t> data, int32_t kind) {
    ARFontGlyphImage icon;
    icon.code = code;
    icon.kind = kind;
    icon.own(std::move(data));
    table.insert_or_assign(code, std::move(icon));
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::addIconFile(int32_t code, const std::string& path) {
    ARFontGlyphImage icon;
    icon.code = code;
    icon.kind = ARFontGlyphImage::FILE_PATH;
    icon.path = path;
    table.insert_or_assign(code, std::move(icon));
    return *this;
}

IconAtlasRasterizer& IconAtlasRasterizer::addGlyphImage(const ARFontGlyphImage& image) {
    table.insert_or_assign(image.code, image);
    return *this;
}

bool IconAtlasRasterizer::rasterize() {
    if (!target || uint32_t(variantIndex) >= target->variants.size() ||
        uint32_t(variantIndex) >= target->images.size()) {
        return false;
    }
    ArteryFont::Variant& variant = target->variants[uint32_t(variantIndex)];
    const float fontSize = variant.metrics[0];
    const auto truncated = [](float v) { return v > 0.0f && v < 65536.0f ? uint32_t(v) : 0u; };
    const uint32_t iconSize = truncated(fontSize);
    // Conversions are independent and the costly part (a distance field is tens of milliseconds at 128 pixels):
    // they run on a few threads, each with renderers of its own; everything after them stays in table order on
    // this thread.
    std::vector<ARFontGlyphImage*> order;
    order.reserve(table.size());
    for (auto it = table.begin(); it != table.end(); ++it) {
        order.push_back(&it.value());
    }
    std::vector<Bitmap> bitmaps(order.size());
    std::vector<Converted> results(order.size(), Converted::SKIPPED);
    const int range = int(truncated(variant.metrics[1]));
    const auto work = [&](std::atomic<size_t>& next) {
        Renderers renderers;
        renderers.range = range;
        for (size_t i = next++; i < order.size(); i = next++) {
            if (progress && progress->stop.load()) {
                break;
            }
            results[i] = convert(*order[i], distanceField, iconSize, renderers, bitmaps[i]);
            if (progress) {
                ++progress->done;
            }
        }
    };
    {
        std::atomic<size_t> next{0};
        const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8,
                                                 (order.size() + 7) / 8});
        std::vector<std::thread> helpers;
        for (size_t t = 1; t < threads; ++t) {
            helpers.emplace_back(work, std::ref(next));
        }
        work(next);
        for (std::thread& helper : helpers) {
            helper.join();
        }
    }

    if (progress && progress->stop.load()) {
        Logger::info("IconAtlasRasterizer::rasterize() -> stopped : {} icons", order.size());
        return false;
    }

    const size_t glyphsBefore = variant.glyphs.size();
    std::vector<stbrp_rect> rects;
    std::vector<ARFontGlyphImage*> placed;
    bool tooLarge = false;
    refusals.clear();
    for (size_t i = 0; i < order.size(); ++i) {
        ARFontGlyphImage& icon = *order[i];
        Bitmap& bitmap = bitmaps[i];
        const Converted result = results[i];
        if (result == Converted::TOO_LARGE) {
            tooLarge = true;
        }
        if (result == Converted::TOO_COSTLY) {
            refusals.push_back({icon.code, bitmap.cost.describe()});
            Logger::warn("IconAtlasRasterizer::rasterize() -> icon {} left out : {}", icon.code,
                         refusals.back().reason);
        }
        if (result != Converted::PIXELS) {
            continue;
        }
        icon.own(std::move(bitmap.rgba));
        icon.width = bitmap.width;
        icon.height = bitmap.height;
        icon.bytesPerPixel = 4;
        icon.kind = ARFontGlyphImage::RGBA_PIXELS;
        if (glyphCallback) {
            glyphCallback(icon);
        }
        stbrp_rect rect{};
        rect.id = int(placed.size());
        rect.w = int(bitmap.width);
        rect.h = int(bitmap.height);
        rects.push_back(rect);
        placed.push_back(&icon);
        icon.glyphIndex = int32_t(variant.glyphs.size());
        ArteryFont::Glyph glyph;
        glyph.codePoint = uint32_t(icon.code);
        glyph.imageIndex = uint32_t(variantIndex);
        glyph.imageRight = float(bitmap.width);
        glyph.imageTop = float(bitmap.height);
        glyph.advanceX = 1.0f;
        variant.glyphs.push_back(glyph);
    }

    const auto rollBack = [&] {
        variant.glyphs.resize(glyphsBefore);
        for (ARFontGlyphImage* icon : placed) {
            icon->glyphIndex = -1;
        }
    };
    PageSize page{};
    if (tooLarge || !pack(rects, page)) {
        Logger::warn("IconAtlasRasterizer::rasterize() -> {} icons do not fit a page of {} x {}", placed.size(),
                     LARGEST, LARGEST);
        rollBack();
        return false;
    }

    // Rows are laid out bottom up as they will stand in the PNG: packing row y is PNG row H - 1 - y.
    std::vector<uint8_t> pixels(size_t(page.width) * page.height * 4, 0);
    const float planeScale = fontSize > 0.0f ? fontSize : 1.0f;
    for (const stbrp_rect& rect : rects) {
        ARFontGlyphImage& icon = *placed[size_t(rect.id)];
        ArteryFont::Glyph& glyph = variant.glyphs[size_t(icon.glyphIndex)];
        const uint32_t x = uint32_t(rect.x), y = uint32_t(rect.y), w = icon.width, h = icon.height;
        glyph.imageLeft = float(x);
        glyph.imageBottom = float(y + h);
        glyph.imageRight = float(x + w);
        glyph.imageTop = float(y);
        glyph.planeLeft = glyph.planeBottom = 0.0f;
        glyph.planeRight = float(w) / planeScale;
        glyph.planeTop = float(h) / planeScale;
        uint8_t* source = icon.pixels;
        if (premultiply) {
            for (size_t i = 0; i < size_t(w) * h; ++i) {
                uint8_t* p = source + 4 * i;
                const float a = float(p[3]) / 255.0f;
                p[0] = uint8_t(a * float(p[0]));
                p[1] = uint8_t(a * float(p[1]));
                p[2] = uint8_t(a * float(p[2]));
            }
        }
        for (uint32_t row = 0; row < h; ++row) {
            uint8_t* to = pixels.data() + (size_t(page.height - 1 - (y + row)) * page.width + x) * 4;
            std::memcpy(to, source + size_t(row) * w * 4, size_t(w) * 4);
        }
        icon.release();
    }

    ArteryFont::Image& image = target->images[uint32_t(variantIndex)];
    std::vector<uint8_t> png;
    const bool encoded = stbi_write_png_to_func(appendBytes, &png, int(page.width), int(page.height), 4,
                                                pixels.data(), int(page.width * 4)) != 0;
    image.words[ArteryFont::Image::WIDTH] = page.width;
    image.words[ArteryFont::Image::HEIGHT] = page.height;
    image.words[ArteryFont::Image::CHANNELS] = 4;
    image.words[ArteryFont::Image::ROW_LENGTH] = page.width;
    if (!encoded || png.empty()) {
        Logger::warn("IconAtlasRasterizer::rasterize() -> the page of {} x {} did not encode", page.width,
                     page.height);
        rollBack();
        return false;
    }
    image.data = std::move(png);
    return true;
}

} // namespace Tulm
