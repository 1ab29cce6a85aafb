/*
 * Turns requested code points into drawable glyphs. Requests put empty placeholders in the glyph
 * table; prepareMaterials then runs once per font, handing the table to the face, which fills it
 * with atlas rectangles or meshes, and making the material instance. On the atlas path the pages
 * become layers of one texture, and the face is dropped after their upload. Requests and fallbacks
 * therefore belong before preparation. Lookups try the font's own table, then the tables of its
 * direct fallbacks, then the same again for the replacement code point.
 */
#include "Tulm/Text/Font.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/PngRows.h"
#include "Tulm/Text/CharacterSets.h"
#include "Tulm/Text/FontFace.h"
#include "Tulm/Text/FontMaterials.h"
#include "Tulm/Text/Utf8.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tulm {

// ---- Glyph -------------------------------------------------------------------------------------------------------

Font::Glyph::~Glyph() {
    freeOwned();
}

void Font::Glyph::freeOwned() {
    // Both bits are needed: a mesh without OWNS_ARRAYS borrows its arrays, and in a quad the same
    // storage holds floats, not pointers.
    if ((flags & (MESH | OWNS_ARRAYS)) == (MESH | OWNS_ARRAYS)) {
        std::free(const_cast<float*>(mesh.vertices));
        std::free(const_cast<uint32_t*>(mesh.indices));
    }
    // Without MESH the glyph reads as a quad again; the remaining flag bits survive.
    flags &= ~(MESH | OWNS_ARRAYS);
}

// flags starts at 0 rather than at the other's value because setMeshCopy runs freeOwned first,
// which must not find ownership bits before this glyph has arrays.
Font::Glyph::Glyph(const Glyph& other) : codePoint(other.codePoint), advance(other.advance), flags(0) {
    if ((other.flags & (MESH | OWNS_ARRAYS)) == (MESH | OWNS_ARRAYS)) {
        setMeshCopy(other.mesh.vertices, other.mesh.vertexCount, other.mesh.indices, other.mesh.indexCount);
        flags = other.flags;
    } else {
        // A borrowed mesh is copied as bare pointers: both glyphs then share arrays that neither
        // frees.
        flags = other.flags;
        quad = other.quad;
        mesh = other.mesh;
    }
}

Font::Glyph& Font::Glyph::operator=(const Glyph& other) {
    if (this != &other) {
        // The copy is complete before this glyph's old arrays are released by the move.
        Glyph copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Font::Glyph::Glyph(Glyph&& other) noexcept {
    *this = std::move(other);
}

Font::Glyph& Font::Glyph::operator=(Glyph&& other) noexcept {
    if (this != &other) {
        freeOwned();
        codePoint = other.codePoint;
        advance = other.advance;
        flags = other.flags;
        if (flags & MESH) {
            mesh = other.mesh;
        } else {
            quad = other.quad;
        }
        // Ownership has moved here; with its flags left set, the source's destructor would free
        // the same arrays again.
        other.flags = 0;
    }
    return *this;
}

bool Font::Glyph::getVertex(uint64_t index, float& x, float& y) const {
    if (isMesh()) {
        if (index >= mesh.vertexCount) {
            return false;
        }
        x = mesh.vertices[2 * index];
        y = mesh.vertices[2 * index + 1];
        return true;
    }
    if (index > 3) {
        return false;
    }
    // Bit 0 of the corner picks x and bit 1 picks y: corner 2 (binary 10) gives x0, y1.
    x = (index & 1) ? quad.x1 : quad.x0;
    y = (index & 2) ? quad.y1 : quad.y0;
    return true;
}

void Font::Glyph::getTexCoord(uint32_t corner, float& u, float& v) const {
    // Nothing reports a refusal: for a corner above 3, u and v keep whatever the caller had in
    // them.
    if (isMesh() || corner > 3) {
        return;
    }
    u = (corner & 1) ? quad.u1 : quad.u0;
    v = (corner & 2) ? quad.v1 : quad.v0;
}

bool Font::Glyph::getIndex(uint64_t position, uint32_t& index) const {
    // Two triangles sharing the edge between corners 1 and 2; both wind counter-clockwise when y
    // points up and x1 > x0, y1 > y0.
    static const uint32_t QUAD[6] = {0, 1, 2, 2, 1, 3};
    if (isMesh()) {
        if (position >= mesh.indexCount) {
            return false;
        }
        index = mesh.indices[position];
        return true;
    }
    if (position > 5) {
        return false;
    }
    index = QUAD[position];
    return true;
}

void Font::Glyph::setQuad(float x0, float x1, float y0, float y1, float u0, float u1, float v0, float v1) {
    // Must come before the write: quad overlays the mesh pointers, which would be lost unfreed. It
    // also clears MESH, so the glyph reads as a quad.
    freeOwned();
    quad = Quad{x0, x1, y0, y1, u0, u1, v0, v1};
}

// With `own` set, both arrays must come from malloc, since freeOwned releases them with free.
// Otherwise they have to outlive this glyph and its copies.
void Font::Glyph::setMesh(const float* vertices, uint64_t vertexCount, const uint32_t* indices, uint64_t indexCount,
                          bool own) {
    freeOwned();
    mesh = Mesh{vertices, vertexCount, indices, indexCount};
    flags |= MESH | (own ? OWNS_ARRAYS : 0u);
}

void Font::Glyph::setMeshCopy(const float* vertices, uint64_t vertexCount, const uint32_t* indices,
                              uint64_t indexCount) {
    // This frees the arrays the glyph owned, so the source pointers must not be the glyph's own.
    allocateMesh(vertexCount, indexCount);
    if (vertexCount && vertices) {
        std::memcpy(const_cast<float*>(mesh.vertices), vertices, vertexCount * 2 * sizeof(float));
    }
    if (indexCount && indices) {
        std::memcpy(const_cast<uint32_t*>(mesh.indices), indices, indexCount * sizeof(uint32_t));
    }
}

// Leaves the new arrays uninitialised for the caller to fill. Room for at least one element is
// requested even when a count is 0, as malloc(0) may return null; the stored counts stay 0.
void Font::Glyph::allocateMesh(uint64_t vertexCount, uint64_t indexCount) {
    freeOwned();
    auto* v = static_cast<float*>(std::malloc(std::max<uint64_t>(vertexCount, 1) * 2 * sizeof(float)));
    auto* i = static_cast<uint32_t*>(std::malloc(std::max<uint64_t>(indexCount, 1) * sizeof(uint32_t)));
    mesh = Mesh{v, vertexCount, i, indexCount};
    flags |= MESH | OWNS_ARRAYS;
}

// Becomes an all-zero quad but keeps code point and advance.
void Font::Glyph::reset() {
    freeOwned();
    quad = Quad{0, 0, 0, 0, 0, 0, 0, 0};
}

// ---- Font --------------------------------------------------------------------------------------------------------

Font::Font(Context* context, std::string name)
    : name(std::move(name)), glyphs(16), kerningTable(16), context(context) {
    // Tables grow once about half full, spending memory on shorter probes.
    glyphs.max_load_factor(0.5f);
    kerningTable.max_load_factor(0.5f);
    if (context) {
        FontMaterials::registerAll(*context);
    }
}

Font::~Font() {
    face.reset();
    // The GPU objects can be given back only through the engine; without one the pointers are
    // simply dropped.
    if (context && context->getEngine()) {
        filament::Engine& engine = *context->getEngine();
        // The instance goes before the texture bound to it. The material is not destroyed here, as
        // it was looked up in the context, not created by the font.
        if (materialInstance) {
            MaterialParams::destroy(engine, materialInstance);
        }
        if (texture) {
            engine.destroy(texture);
        }
    }
    materialInstance = nullptr;
    texture = nullptr;
}

// Does not call init on the new face or touch glyphs already in the table. To have an effect on
// them it must come before prepareMaterials.
void Font::setFace(std::unique_ptr<FontFace> newFace) {
    face = std::move(newFace);
}

Font* Font::createFreetypeFont(Context* context, const std::string& name, const Options& options) {
    auto* font = new Font(context, name);
    // Stored before init, which gets the font's own copy of the options and can write to it,
    // leaving the caller's untouched.
    font->options = options;
    font->face = FontFace::create(1, options.atlas);
    font->face->init(font->metrics, font->options, 0);
    // The two ranges add 224 and 112 placeholders, 336 in all, whatever glyphSets holds.
    font->requestGlyphRange(32, 255);
    font->requestGlyphRange(8192, 8303);
    if (options.glyphSets & 2) {
        font->requestGlyphs(CharacterSets::korean());
    }
    // Kana take precedence over ideographs: a glyphSets of 14 (2 + 4 + 8) requests Korean and kana
    // only.
    if (options.glyphSets & 4) {
        font->requestGlyphs(CharacterSets::kana());
    } else if (options.glyphSets & 8) {
        font->requestGlyphs(CharacterSets::ideographs());
    }
    return font;
}

// Requests no code points itself, unlike createFreetypeFont.
Font* Font::createArteryFont(Context* context, const std::string& name, const Options& options) {
    auto* font = new Font(context, name);
    font->options = options;
    font->face = FontFace::create(2, options.atlas);
    font->face->init(font->metrics, font->options, 0);
    return font;
}

uint8_t* Font::readFontFile(const std::string& path, uint64_t& size) {
    // Set first so that every failure path reports 0 along with null.
    size = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return nullptr;
    }
    // Regular files only: a folder opens too, and reports a length no buffer can take.
    struct stat info {};
    uint8_t* buffer = nullptr;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        const auto length = uint64_t(info.st_size);
        // An empty file succeeds: one byte is allocated, fread returns the 0 bytes asked for, and
        // the caller gets a non-null buffer with size 0. The caller releases it with free.
        buffer = static_cast<uint8_t*>(std::malloc(std::max<uint64_t>(length, 1)));
        if (buffer && std::fread(buffer, 1, size_t(length), file) == size_t(length)) {
            size = length;
        } else {
            std::free(buffer);
            buffer = nullptr;
        }
    }
    std::fclose(file);
    return buffer;
}

// Fonts that use this one as a fallback hold a raw pointer to it and are not told, so call
// removeFallback on them beforehand.
void Font::destroy(Font* font) {
    if (!font) {
        return;
    }
    if (font->context) {
        auto& registry = font->context->getFonts();
        auto it = registry.find(font->name);
        // Compares the pointer as well as the name, so another font registered under the same name
        // keeps its entry.
        if (it != registry.end() && it->second == font) {
            registry.erase(it);
        }
    }
    delete font;
}

void Font::requestGlyph(uint32_t codePoint) {
    // An existing entry is left as it is, so repeated requests never wipe a filled glyph. A new
    // one may rehash the table, which invalidates pointers obtained from findGlyph.
    glyphs.try_emplace(codePoint, codePoint);
}

void Font::requestGlyphRange(uint32_t first, uint32_t last) {
    // The 64-bit counter lets the loop end when last is 0xFFFFFFFF; a 32-bit one would wrap to 0.
    // A first above last requests nothing.
    for (uint64_t c = first; c <= last; ++c) {
        requestGlyph(uint32_t(c));
    }
}

void Font::requestGlyphs(const char* text, size_t length) {
    if (!text) {
        return;
    }
    const char* end = text + length;
    while (text < end) {
        uint32_t c = 0;
        const uint32_t taken = Impl::decodeUtf8(c, text, end);
        // A NUL character in the text also ends the scan, and a decode that consumes nothing would
        // otherwise loop forever.
        if (c == 0 || taken == 0) {
            break;
        }
        requestGlyph(c);
        text += taken;
    }
}

void Font::requestGlyphs(const std::string& text) {
    requestGlyphs(text.data(), text.size());
}

const Font::Glyph* Font::findIn(uint32_t codePoint) const {
    auto it = glyphs.find(codePoint);
    // The key's presence decides, not the glyph's content: an entry here hides the same code point
    // in the fallbacks.
    if (it != glyphs.end()) {
        return &it->second;
    }
    // Goes one level deep, into each fallback's table and not its own fallbacks, so fonts that
    // refer to each other cannot cause endless recursion. List order is priority.
    for (const Font* fallback : fallbacks) {
        auto found = fallback->glyphs.find(codePoint);
        if (found != fallback->glyphs.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

const Font::Glyph* Font::findGlyph(uint32_t codePoint) const {
    // Code point 0 goes straight to the replacement. The replacement is this font's own option
    // (63, '?', by default), and 0 there turns it off; the result is null if that glyph is missing
    // too.
    if (codePoint != 0) {
        if (const Glyph* glyph = findIn(codePoint)) {
            return glyph;
        }
    }
    if (options.replacementCodePoint == 0) {
        return nullptr;
    }
    return findIn(options.replacementCodePoint);
}

const uint64_t* Font::kerning(uint32_t first, uint32_t second) const {
    // The order of the pair matters: first 65 and second 86 give the key 0x5600000041, while the
    // reverse gives 0x4100000056.
    auto it = kerningTable.find(uint64_t(first) | uint64_t(second) << 32);
    return it == kerningTable.end() ? nullptr : &it->second;
}

bool Font::addFallback(Font* font) {
    // Duplicates are refused, so one removeFallback is enough to drop a font. A fallback added
    // after this font was prepared needs its own prepareMaterials call, since this font's returns
    // early.
    if (!font || std::find(fallbacks.begin(), fallbacks.end(), font) != fallbacks.end()) {
        return false;
    }
    fallbacks.push_back(font);
    return true;
}

bool Font::removeFallback(Font* font) {
    auto it = std::find(fallbacks.begin(), fallbacks.end(), font);
    if (it == fallbacks.end()) {
        return false;
    }
    fallbacks.erase(it);
    return true;
}

bool Font::isAtlasFont() const {
    // Asked for every text drawn: a font without fallbacks answers without the walk (and its allocation).
    if (fallbacks.empty()) {
        return options.atlas;
    }
    std::vector<const Font*> seen;
    return isAtlasFontGuarded(seen);
}

// Fallback chains may loop (two fonts falling back on each other): each font is asked once.
bool Font::isAtlasFontGuarded(std::vector<const Font*>& seen) const {
    if (!options.atlas) {
        return false;
    }
    // Recorded before the walk, so a chain leading back here skips this font. With A and B falling
    // back on each other, A asks B, B skips A, and both count as atlas fonts.
    seen.push_back(this);
    for (const Font* fallback : fallbacks) {
        if (std::find(seen.begin(), seen.end(), fallback) != seen.end()) {
            continue;
        }
        if (!fallback->isAtlasFontGuarded(seen)) {
            return false;
        }
    }
    return true;
}

void Font::prepareMaterials() {
    if (prepared) {
        return;
    }
    // Set before any work: it stops the recursion when fallbacks form a loop, and it also means a
    // failed preparation is not retried.
    prepared = true;
    if (options.atlas) {
        prepareAtlas();
    } else {
        prepareMesh();
    }
    for (Font* fallback : fallbacks) {
        fallback->prepareMaterials();
    }
}

filament::MaterialInstance* Font::createMaterialInstance() const {
    // A prepared font can still have no instance, when its pages, material or engine were
    // unavailable.
    if (!prepared || !materialInstance) {
        return nullptr;
    }
    return MaterialParams::duplicate(materialInstance);
}

namespace {

// Several kinds share a material; null, as for 255, makes prepareAtlas give up with a warning.
const char* materialOfKind(uint32_t kind) {
    switch (kind) {
    case 0: return FontMaterials::MASK;
    case 1:
    case 2: return FontMaterials::MTSDF;
    case 3: return FontMaterials::ICON;
    case 4:
    case 5: return FontMaterials::SDF;
    default: return nullptr;
    }
}

// Filament calls this when it has finished with a buffer, so buffers passed with it must come from
// malloc.
void freeUploaded(void* buffer, size_t, void*) {
    std::free(buffer);
}

// About 4 MiB of rows a band.
constexpr uint64_t kBandBytes = 4u << 20;

// Decodes an encoded page a band of rows at a time into the texture's layer, each band going up before the next is
// decoded: the page's pixels are never whole in memory beside the texture's own copy of them.
void uploadEncoded(filament::Engine& engine, filament::Texture* texture, const FontFace::Page& page,
                   uint32_t layer, bool array) {
    PngRows rows;
    // The image's own size must equal the page's, because the band size and upload regions below
    // are computed from the page.
    if (!rows.open(page.encoded, page.encodedSize) || rows.width() != page.width || rows.height() != page.height) {
        Logger::warn("Font::prepareMaterials() -> atlas page does not read : {}x{}", page.width, page.height);
        return;
    }
    const uint64_t rowBytes = uint64_t(page.width) * uint64_t(page.channels);
    // At 4096 pixels and 4 channels a row takes 16384 bytes, so a band has 256 rows. A row larger
    // than a band still goes up, one at a time. The caller has ensured a positive width and 1 or 4
    // channels, so rowBytes is not 0.
    const int bandRows = int(std::max<uint64_t>(1, kBandBytes / rowBytes));
    using filament::Texture;
    for (int y = 0; rows.rowsLeft() > 0;) {
        const int wanted = std::min(bandRows, rows.rowsLeft());
        auto* band = static_cast<uint8_t*>(std::malloc(size_t(rowBytes) * size_t(wanted)));
        // A failed allocation counts as a failed read. Either way the upload stops, and bands
        // already sent stay in the texture.
        const int got = band ? rows.read(band, wanted, page.channels) : -1;
        if (got <= 0) {
            std::free(band);
            Logger::warn("Font::prepareMaterials() -> atlas page does not read : row {}", y);
            return;
        }
        // From here the descriptor owns the band. Its size follows the rows actually decoded,
        // which may be fewer than wanted; alignment 1 matches the tightly packed rows.
        Texture::PixelBufferDescriptor buffer(band, size_t(rowBytes) * size_t(got),
                                              page.channels == 1 ? Texture::Format::R : Texture::Format::RGBA,
                                              Texture::Type::UBYTE, 1, 0, 0, 0, freeUploaded, nullptr);
        if (array) {
            texture->setImage(engine, 0, 0, uint32_t(y), layer, uint32_t(page.width), uint32_t(got), 1,
                              std::move(buffer));
        } else {
            texture->setImage(engine, 0, 0, uint32_t(y), uint32_t(page.width), uint32_t(got), std::move(buffer));
        }
        y += got;
        // The driver copies the band and frees it before the next is decoded.
        if (rows.rowsLeft() > 0) {
            engine.flushAndWait();
        }
    }
}

uint8_t levelsFor(uint32_t kind, int32_t width, int32_t height) {
    // These kinds are sampled without mipmaps in prepareAtlas, so one level is enough. Others get
    // a full chain capped at 4: 4x4 gives 3 levels (4, 2, 1), 1024x1024 would give 11 and gets 4.
    if (kind == 1 || kind == 2) {
        return 1;
    }
    uint8_t most = 1;
    for (int32_t side = std::max(width, height); side > 1; side >>= 1) {
        ++most;
    }
    return std::min<uint8_t>(4, most);
}

} // namespace

void Font::prepareAtlas() {
    std::vector<FontFace::Page> pages;
    if (face) {
        // Fills the glyph table and returns the pages; page i later becomes layer i of the
        // texture.
        face->buildAtlas(glyphs, kerningTable, pages);
    }
    // A page still encoded reads from the face's bytes: the face goes once the pages are up.
    const std::unique_ptr<FontFace> faceOfPages = std::move(face);
    // Page 0 sets the size, kind and format of the whole texture, so nothing can be built without
    // it.
    if (pages.empty() || (!pages[0].pixels && !pages[0].encoded) || pages[0].width <= 0 || pages[0].height <= 0) {
        Logger::warn("Font::prepareMaterials() -> no atlas page : {}", name);
        FontFace::freePages(pages);
        return;
    }
    const FontFace::Page& first = pages[0];
    const uint32_t kind = first.atlasKind;
    const char* materialName = materialOfKind(kind);
    material = (materialName && context) ? context->findMaterial(materialName) : nullptr;
    if (!material || !context || !context->getEngine()) {
        Logger::warn("Font::prepareMaterials() -> unsupported atlas kind : {}", kind);
        FontFace::freePages(pages);
        return;
    }
    // Recorded only once the material and engine are known, so a font that failed earlier still
    // reports 255.
    atlasKind = kind;
    filament::Engine& engine = *context->getEngine();
    using filament::Texture;
    // A coverage atlas is always a 2D array: the mask material samples one (fill and outline layers).
    const bool array = pages.size() > 1 || kind == 0;
    // One channel serves kinds 0, 4 and 5. Kinds 1 and 2 hold distances, which must be read back
    // unconverted, while the sRGB format of kind 3 has the sampler convert colours to linear.
    Texture::InternalFormat format = Texture::InternalFormat::R8;
    if (kind == 1 || kind == 2) {
        format = Texture::InternalFormat::RGBA8;
    } else if (kind == 3) {
        format = Texture::InternalFormat::SRGB8_A8;
    }
    const uint8_t levels = levelsFor(kind, first.width, first.height);
    texture = Texture::Builder()
                  .width(uint32_t(first.width))
                  .height(uint32_t(first.height))
                  .depth(uint32_t(pages.size()))
                  .levels(levels)
                  .sampler(array ? Texture::Sampler::SAMPLER_2D_ARRAY : Texture::Sampler::SAMPLER_2D)
                  .format(format)
                  .build(engine);

    if (!materialInstance) {
        materialInstance = MaterialParams::create(material, nullptr);
    }
    using filament::TextureSampler;
    using filament::math::float2;
    using filament::math::float4;
    const float2 atlasSize(float(first.width), float(first.height));
    if (kind == 1 || kind == 2) {
        const TextureSampler linear(TextureSampler::MinFilter::LINEAR, TextureSampler::MagFilter::LINEAR,
                                    TextureSampler::WrapMode::CLAMP_TO_EDGE);
        MaterialParams::set(materialInstance, "atlas", texture, linear);
        MaterialParams::set(materialInstance, "atlasSize", atlasSize);
        // One range serves all layers, taken from the first page.
        MaterialParams::set(materialInstance, "pixelRange", first.pixelRange);
        MaterialParams::set(materialInstance, "fillColor", float4(1, 1, 1, 1));
        // Zero thickness and a zero shadow range are the starting values; the colours beside them
        // are set all the same.
        MaterialParams::set(materialInstance, "outlineThickness", 0.0f);
        MaterialParams::set(materialInstance, "outlineColor", float4(0, 0, 0, 1));
        MaterialParams::set(materialInstance, "shadowRange", float2(0, 0));
        MaterialParams::set(materialInstance, "shadowColor", float4(0.5f, 0.5f, 0.5f, 0.5f));
    } else {
        const TextureSampler mipmapped(TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                       TextureSampler::MagFilter::LINEAR, TextureSampler::WrapMode::CLAMP_TO_EDGE);
        MaterialParams::set(materialInstance, "atlas", texture, mipmapped);
        MaterialParams::set(materialInstance, "atlasSize", atlasSize);
        // Unset, these colours are zero and the glyphs would draw invisible: white fill, black outline.
        MaterialParams::set(materialInstance, "fillColor", float4(1, 1, 1, 1));
        if (kind == 0) {
            MaterialParams::set(materialInstance, "outlineColor", float4(0, 0, 0, 1));
        }
    }
    MaterialParams::set(materialInstance, "opacity", 1.0f);

    for (size_t i = 0; i < pages.size(); ++i) {
        FontFace::Page& page = pages[i];
        // Encoded pages are held to the same count: byteSize must cover the decoded pixels,
        // 4194304 bytes for 1024x1024 with 4 channels.
        const uint64_t expected = uint64_t(first.width) * uint64_t(first.height) * uint64_t(page.channels);
        // Only pages that match the first page's size and their own byte count go up; others stay empty.
        if ((!page.pixels && !page.encoded) || page.width != first.width || page.height != first.height ||
            (page.channels != 1 && page.channels != 4) || page.byteSize < expected) {
            // Skipping a page does not shift the later ones: layers follow i, so each remaining
            // page keeps its number.
            std::free(page.pixels);
            page.pixels = nullptr;
            continue;
        }
        if (!page.pixels) {
            uploadEncoded(engine, texture, page, uint32_t(i), array);
            continue;
        }
        Texture::PixelBufferDescriptor buffer(page.pixels, size_t(expected),
                                              page.channels == 1 ? Texture::Format::R : Texture::Format::RGBA,
                                              Texture::Type::UBYTE, 1, 0, 0, 0, freeUploaded, nullptr);
        // The descriptor owns the pixels now; clearing the pointer keeps the page from freeing
        // them a second time.
        page.pixels = nullptr;
        if (array) {
            texture->setImage(engine, 0, 0, 0, uint32_t(i), uint32_t(first.width), uint32_t(first.height), 1,
                              std::move(buffer));
        } else {
            texture->setImage(engine, 0, std::move(buffer));
        }
    }
    // Has to wait for the uploads, since the smaller levels are computed from level 0.
    if (levels > 1) {
        texture->generateMipmaps(engine);
    }
}

// Unlike prepareAtlas, this keeps the face afterwards, and atlasKind stays 255.
void Font::prepareMesh() {
    if (face) {
        face->buildMeshes(glyphs, kerningTable);
    }
    // The meshes are already built by now, so without a context or material the glyphs exist but
    // there is no instance to draw them with.
    material = context ? context->findMaterial(FontMaterials::MESH) : nullptr;
    if (!material) {
        return;
    }
    materialInstance = MaterialParams::create(material, nullptr);
    MaterialParams::set(materialInstance, "fillColor", filament::math::float4(1, 1, 1, 1));
    MaterialParams::set(materialInstance, "opacity", 1.0f);
}

} // namespace Tulm
