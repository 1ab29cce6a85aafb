/*
 * Keeps the context's fonts by name, creating them from memory, files or embedded data. The load
 * functions return the font already registered under a name before creating one, so the first load
 * decides its data and options. Registering a font also installs a keeper service in the context,
 * whose destruction deletes the fonts in the map.
 */
#include "Tulm/Text/FontRegistry.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/ContextService.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Text/FontFace.h"

#include "EmbeddedResources.h"

#include <vector>

namespace Tulm {

namespace {

// Deletes the registered fonts when the context releases its slot.
class FontKeeper : public ContextService {
public:
    static constexpr Slot contextSlot = FONT_REGISTRY_SLOT;
    explicit FontKeeper(Context& context) : context(context) {}
    // Reads the font map through the context, so that map must still exist when the keeper is
    // destroyed. The flag stops a refused keeper from deleting fonts that the installed one looks
    // after.
    ~FontKeeper() override {
        if (installed) {
            FontRegistry::destroyAll(context);
        }
    }
    // Set once the context holds this keeper; a keeper refused because the slot is taken does nothing.
    bool installed = false;

private:
    Context& context;
};

// The embedded CJK face, shared by both built-in mesh fonts (face 0 of the collection).
constexpr const char* CJK_FACE = "fonts/NotoSansCJK-Regular.ttc";

} // namespace

// May be called on every registration. The context's answer is compared with the raw pointer,
// which is dereferenced only when they match, because a refused keeper may already be gone.
void FontRegistry::install(Context& context) {
    auto keeper = std::make_unique<FontKeeper>(context);
    FontKeeper* offered = keeper.get();
    if (context.install(std::move(keeper)) == offered) {
        offered->installed = true;
    }
}

// The font is stored under its own name and must not be null. Callers in this file look the name
// up first, because try_emplace leaves an existing entry in place.
Font* FontRegistry::registerFont(Context& context, Font* font) {
    install(context);
    context.getFonts().try_emplace(font->getName(), font);
    return font;
}

Font* FontRegistry::findFont(Context& context, const std::string& name) {
    auto& fonts = context.getFonts();
    auto it = fonts.find(name);
    return it == fonts.end() ? nullptr : it->second;
}

namespace {

using Create = Font* (*)(Context*, const std::string&, const Font::Options&);

// Fails, leaving the options untouched, when there is no resource manager or the path does not
// resolve. On success ownsData marks the buffer as the font's to free.
bool readResolved(Context& context, const std::string& path, Font::Options& options) {
    ResourceManager* resources = context.getResourceManager();
    std::string resolved;
    if (!resources || !resources->resolvePath(path, resolved)) {
        return false;
    }
    uint64_t size = 0;
    options.data = Font::readFontFile(resolved, size);
    options.dataSize = size;
    options.ownsData = true;
    return true;
}

} // namespace

Font* FontRegistry::load(Context& context, const void* data, uint64_t size, const std::string& name,
                         Font::Options options, bool freetype) {
    // An existing font is returned whatever data, options or kind were asked for.
    if (Font* found = findFont(context, name)) {
        return found;
    }
    // The bytes are borrowed, so the caller must keep them valid for as long as the font reads
    // from them. The options are a by-value copy, which leaves the caller's own unchanged.
    options.data = data;
    options.dataSize = size;
    options.ownsData = false;
    const Create create = freetype ? &Font::createFreetypeFont : &Font::createArteryFont;
    return registerFont(context, create(&context, name, options));
}

Font* FontRegistry::loadFile(Context& context, const std::string& path, const std::string& name,
                             Font::Options options, bool freetype) {
    // Checked before the path is resolved, so a known name costs no file access and works even if
    // the file has gone.
    if (Font* found = findFont(context, name)) {
        return found;
    }
    // A path that does not resolve gives null, and nothing is registered.
    if (!readResolved(context, path, options)) {
        return nullptr;
    }
    const Create create = freetype ? &Font::createFreetypeFont : &Font::createArteryFont;
    return registerFont(context, create(&context, name, options));
}

Font* FontRegistry::loadArteryFont(Context& context, const void* data, uint64_t size, const std::string& name,
                                   Font::Options options) {
    return load(context, data, size, name, options, false);
}

Font* FontRegistry::loadFreetypeFont(Context& context, const void* data, uint64_t size, const std::string& name,
                                     Font::Options options) {
    return load(context, data, size, name, options, true);
}

Font* FontRegistry::loadArteryFontFile(Context& context, const std::string& path, const std::string& name,
                                       Font::Options options) {
    return loadFile(context, path, name, options, false);
}

Font* FontRegistry::loadFreetypeFontFile(Context& context, const std::string& path, const std::string& name,
                                         Font::Options options) {
    return loadFile(context, path, name, options, true);
}

// Unlike load(), this passes data, dataSize and ownsData on exactly as the caller set them, and
// stores the font under the given name.
Font* FontRegistry::addArteryFont(Context& context, const std::string& name, const Font::Options& options) {
    Font* font = Font::createArteryFont(&context, name, options);
    install(context);
    context.getFonts().try_emplace(name, font);
    return font;
}

namespace {

// A built-in artery font, parsed into a copy of its own: the program's bytes of it need not stay in memory.
Font* loadBuiltIn(Context& context, const char* file, const std::string& name, const Font::Options& options) {
    // Looked up here as well as in load(), so a registered font does not have its embedded bytes
    // fetched and released again.
    if (Font* found = FontRegistry::findFont(context, name)) {
        return found;
    }
    auto bytes = EmbeddedResources::find(file);
    Font* font = FontRegistry::loadArteryFont(context, bytes.data(), bytes.size(), name, options);
    EmbeddedResources::release(file);
    return font;
}

} // namespace

// With allVariants set, the atlas face takes glyphs from each variant that draws from the chosen
// image, not just from the selected variant.
Font* FontRegistry::defaultMTSDFFont(Context& context) {
    Font::Options options;
    options.allVariants = true;
    return loadBuiltIn(context, "fonts/default_mtsdf_16_8.arfont", DEFAULT_MTSDF, options);
}

Font* FontRegistry::defaultSDFFont(Context& context) {
    Font::Options options;
    options.allVariants = true;
    return loadBuiltIn(context, "fonts/default_sdf_32_8.arfont", DEFAULT_SDF, options);
}

Font* FontRegistry::defaultMeshFont(Context& context) {
    // Both fonts borrow these same bytes, so they are not released here as loadBuiltIn() does for
    // the artery fonts.
    auto bytes = EmbeddedResources::find(CJK_FACE);
    Font::Options jk;
    jk.atlas = false;
    jk.glyphSets = 6;
    Font* first = loadFreetypeFont(context, bytes.data(), bytes.size(), DEFAULT_MESH_JK, jk);
    Font::Options kanji;
    kanji.size = 35.0f;
    kanji.atlas = false;
    kanji.glyphSets = 8;
    Font* second = loadFreetypeFont(context, bytes.data(), bytes.size(), DEFAULT_MESH_KANJI, kanji);
    // Makes the second font the fallback of the first; callers receive only the first, while both
    // are registered under their own names.
    first->addFallback(second);
    return first;
}

Font* FontRegistry::remixIconFont(Context& context) {
    Font::Options options;
    options.size = 32.0f;
    options.allVariants = true;
    return loadBuiltIn(context, "fonts/remixicon.arfont", REMIX_ICON, options);
}

// The pointers are copied out and the map emptied before any font is deleted, so a lookup during
// deletion finds nothing instead of a dangling pointer. A second call meets an empty map and does
// nothing.
void FontRegistry::destroyAll(Context& context) {
    auto& fonts = context.getFonts();
    std::vector<Font*> all;
    all.reserve(fonts.size());
    for (auto& [name, font] : fonts) {
        all.push_back(font);
    }
    fonts.clear();
    for (Font* font : all) {
        delete font;
    }
}

} // namespace Tulm
