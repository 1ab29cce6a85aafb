#pragma once

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filament {
class Material;
class MaterialInstance;
class Texture;
} // namespace filament

namespace Tulm {

class ArteryFont;
class Context;
class FontFace;

// The engine's text font: a named object of a context that owns a glyph source (a `FontFace`), a table of glyphs
// keyed by code point, fallback fonts (not owned) and, once prepared, the texture and material instance that draw
// its glyphs. Glyphs are first requested as cheap placeholders; `prepareMaterials` has the face fill them all at
// once, builds and uploads the atlas and makes the material instance. Code points requested afterwards stay empty.
//
// Main thread (the thread that owns the context); nothing here locks.
class Font {
public:
    struct Options {
        float size = 32.0f;
        float outlineWidth = 0.0f;
        // FreeType load options: 1 no hinting, 2 no auto-hinter, 4 force auto-hinter, 8 light, 16 monochrome.
        uint32_t hintingFlags = 1;
        // Pre-built character sets of FreeType fonts: 2 Korean, 4 Japanese kana, 8 CJK ideographs.
        uint32_t glyphSets = 1;
        uint32_t variantIndex = 0;
        uint32_t replacementCodePoint = 63;
        const void* data = nullptr;
        uint64_t dataSize = 0;
        // The face frees `data` (C free) when it goes.
        bool ownsData = false;
        ArteryFont* arteryFont = nullptr;
        bool ownsArteryFont = false;
        bool atlas = true;
        bool allVariants = false;
    };

    // In the font's pixel units (pixels at its size).
    struct Metrics {
        float size = 0.0f;
        float outlineWidth = 0.0f;
        float ascender = 0.0f;
        float descender = 0.0f;
        float lineHeight = 0.0f;
    };

    // One glyph: a quad (position rectangle relative to the pen origin, y up, and its atlas rectangle) or a mesh
    // (points x, y and triangle indices), which share storage. Flag bit 0 marks a mesh, bit 30 arrays the glyph
    // owns (malloc'd).
    class Glyph {
    public:
        static constexpr uint32_t MESH = 0x1u;
        static constexpr uint32_t OWNS_ARRAYS = 0x40000000u;

        Glyph() = default;
        explicit Glyph(uint32_t codePoint) : codePoint(codePoint) {}
        ~Glyph();
        Glyph(const Glyph& other);
        Glyph& operator=(const Glyph& other);
        Glyph(Glyph&& other) noexcept;
        Glyph& operator=(Glyph&& other) noexcept;

        bool isMesh() const { return (flags & MESH) != 0; }
        // Mesh: vertex `index`; quad: corner 0..3 (0 = x0 y0, 1 = x1 y0, 2 = x0 y1, 3 = x1 y1).
        bool getVertex(uint64_t index, float& x, float& y) const;
        // Quads only, corner below 4; writes nothing for a mesh.
        void getTexCoord(uint32_t corner, float& u, float& v) const;
        // Mesh: entry of the index array; quad: entry of 0, 1, 2, 2, 1, 3.
        bool getIndex(uint64_t position, uint32_t& index) const;
        uint64_t vertexCount() const { return isMesh() ? mesh.vertexCount : 4; }
        uint64_t indexCount() const { return isMesh() ? mesh.indexCount : 6; }
        const float* vertices() const { return isMesh() ? mesh.vertices : nullptr; }
        const uint32_t* indices() const { return isMesh() ? mesh.indices : nullptr; }

        void setQuad(float x0, float x1, float y0, float y1, float u0, float u1, float v0, float v1);
        void setMesh(const float* vertices, uint64_t vertexCount, const uint32_t* indices, uint64_t indexCount,
                     bool own);
        void setMeshCopy(const float* vertices, uint64_t vertexCount, const uint32_t* indices, uint64_t indexCount);
        void allocateMesh(uint64_t vertexCount, uint64_t indexCount);
        void reset();

        struct Quad {
            float x0, x1, y0, y1;
            float u0, u1, v0, v1;
        };
        struct Mesh {
            const float* vertices;
            uint64_t vertexCount;
            const uint32_t* indices;
            uint64_t indexCount;
        };

        // The atlas face sets it to 0 for glyphs without ink; the table key keeps the code point.
        uint32_t codePoint = 0;
        float advance = 0.0f;
        uint32_t flags = 0;
        union {
            Quad quad{0, 0, 0, 0, 0, 0, 0, 0};
            Mesh mesh;
        };

    private:
        void freeOwned();
    };

    struct CodePointHash {
        size_t operator()(uint32_t c) const { return c; }
    };
    struct PairHash {
        size_t operator()(uint64_t k) const { return static_cast<size_t>(k ^ (k >> 29)); }
    };
    using GlyphTable = tsl::robin_map<uint32_t, Glyph, CodePointHash>;
    // First code point in the low 32 bits, second in the high; nothing fills it yet.
    using KerningTable = tsl::robin_map<uint64_t, uint64_t, PairHash>;

    // Default options, empty tables, no face; registers the five font materials in the context when absent.
    Font(Context* context, std::string name);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // A new, unregistered font with a FreeType face (atlas or mesh by `options.atlas`), with code points 32..255,
    // U+2000..U+206F and the sets of `options.glyphSets` requested.
    static Font* createFreetypeFont(Context* context, const std::string& name, const Options& options);
    // A new, unregistered font with an artery-font face.
    static Font* createArteryFont(Context* context, const std::string& name, const Options& options);
    // The whole file in a malloc'd buffer and its length; null when it cannot be opened or read.
    static uint8_t* readFontFile(const std::string& path, uint64_t& size);
    // Erases the font from its context's registry when registered there, then deletes it.
    static void destroy(Font* font);

    void requestGlyph(uint32_t codePoint);
    void requestGlyphRange(uint32_t first, uint32_t last);
    // Stops at the end or at the first invalid lead byte.
    void requestGlyphs(const char* text, size_t length);
    void requestGlyphs(const std::string& text);

    // This font's table, then each fallback's own table; then the replacement code point the same way.
    const Glyph* findGlyph(uint32_t codePoint) const;
    const uint64_t* kerning(uint32_t first, uint32_t second) const;

    bool addFallback(Font* font);
    bool removeFallback(Font* font);
    const std::vector<Font*>& getFallbacks() const { return fallbacks; }

    // False for a mesh font, else whether every fallback (through their fallbacks) is an atlas font too.
    bool isAtlasFont() const;
    void prepareMaterials();
    bool isPrepared() const { return prepared; }
    // A duplicate of the prepared instance (null before preparation); the caller owns it.
    filament::MaterialInstance* createMaterialInstance() const;

    const std::string& getName() const { return name; }
    Context* getContext() const { return context; }
    const Metrics& getMetrics() const { return metrics; }
    Metrics& editMetrics() { return metrics; }
    const Options& getOptions() const { return options; }
    Options& editOptions() { return options; }
    GlyphTable& getGlyphs() { return glyphs; }
    const GlyphTable& getGlyphs() const { return glyphs; }
    KerningTable& getKerning() { return kerningTable; }
    filament::Texture* getTexture() const { return texture; }
    filament::Material* getMaterial() const { return material; }
    filament::MaterialInstance* getMaterialInstance() const { return materialInstance; }
    FontFace* getFace() const { return face.get(); }
    // Replaces the face (deleting the old one).
    void setFace(std::unique_ptr<FontFace> newFace);
    // Atlas kind of the prepared atlas (255 before preparation and for mesh fonts).
    uint32_t getAtlasKind() const { return atlasKind; }

private:
    bool isAtlasFontGuarded(std::vector<const Font*>& seen) const;
    const Glyph* findIn(uint32_t codePoint) const;
    void prepareAtlas();
    void prepareMesh();

    std::string name;
    Metrics metrics;
    Options options;
    GlyphTable glyphs;
    KerningTable kerningTable;
    filament::Texture* texture = nullptr;
    filament::Material* material = nullptr;
    filament::MaterialInstance* materialInstance = nullptr;
    Context* context = nullptr;
    std::unique_ptr<FontFace> face;
    std::vector<Font*> fallbacks;
    bool prepared = false;
    uint32_t atlasKind = 255;
};

} // namespace Tulm
