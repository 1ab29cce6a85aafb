/*
 * Turns what a builder holds into an atlas that can be asked for names, codes, styles and icon
 * fonts. Builder::build gets the artery font, reads the styles back from its metadata, registers
 * one font per variant and fills the lookup tables. LoadDefault takes that path once per context
 * with the carried data and keeps the outcome, a failure included, in the context's shared-data
 * registry.
 */
#include "Tulm/Carto/POIAtlas.h"

#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/POIAtlasBuilder.h"
#include "Tulm/Carto/detail/POIAtlasBuilderInternal.h"
#include "Tulm/Carto/detail/POIStyleDocument.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/SharedData.h"
#include "Tulm/Text/Font.h"
#include "Tulm/Text/FontRegistry.h"

#include <algorithm>

namespace Tulm::Carto {

namespace {

// The built-in atlas of a context, kept in its shared-data registry; null when the carried atlas did not read
// (so that it is not tried again every call).
class POIAtlasSharedData : public SharedData {
public:
    std::unique_ptr<POIAtlas> atlas;
};

// A font name as the atlas formats it (at most 63 bytes), made unique in the registry so that two atlases of one
// name each keep their own registered fonts.
std::string fontName(Context& context, const char* prefix, const std::string& atlasName) {
    std::string base = std::string(prefix) + atlasName;
    if (base.size() > 63) {
        base.resize(63);
    }
    std::string name = base;
    // The plain name is tried first, then "#2", "#3" and so on until the registry knows none. The
    // suffix comes after the cut, so two long names cut alike still end up different.
    for (int n = 2; FontRegistry::findFont(context, name); ++n) {
        name = base + "#" + std::to_string(n);
    }
    return name;
}

Font* makeFont(Context& context, const std::string& name, ArteryFont& font, uint32_t variant) {
    Font::Options options;
    options.size = 32.0f;
    options.arteryFont = &font;
    options.ownsArteryFont = false;
    options.atlas = true;
    // Codes are signed and glyph code points unsigned, so the bits are kept: -450500 becomes
    // 4294516796, and style() casts it back.
    options.replacementCodePoint = uint32_t(POIAtlas::FALLBACK_CODE);
    options.variantIndex = variant;
    Font* made = FontRegistry::addArteryFont(context, name, options);
    made->prepareMaterials();
    // The font has taken its glyphs and page; the artery font stays with the builder.
    made->editOptions().arteryFont = nullptr;
    return made;
}

} // namespace

POIAtlas::POIAtlas(Context* context) : context(context), codesByName(16), names(16), styleTable(16) {
    codesByName.max_load_factor(0.5f);
    names.max_load_factor(0.5f);
    styleTable.max_load_factor(0.5f);
}

POIAtlas::~POIAtlas() {
    Font::destroy(vectorFont);
    Font::destroy(mapFont);
}

const char* POIAtlas::iconName(int32_t code) const {
    const auto it = names.find(code);
    return it == names.end() ? nullptr : it->second.c_str();
}

int32_t POIAtlas::codeOf(const std::string& name) const {
    const auto it = codesByName.find(name);
    return it == codesByName.end() ? 0 : it->second;
}

const POIAtlas::Style* POIAtlas::style(int32_t code) const {
    auto it = styleTable.find(code);
    if (it == styleTable.end()) {
        // Without a map font, as in an atlas no builder has filled, the constant stands in. The
        // second lookup may miss too, hence the null below.
        const int32_t replacement = mapFont ? int32_t(mapFont->getOptions().replacementCodePoint) : FALLBACK_CODE;
        it = styleTable.find(replacement);
    }
    return it == styleTable.end() ? nullptr : &it->second;
}

std::unique_ptr<POIAtlas> POIAtlas::Builder::build(Context* context, const std::string& name) {
    if (!context) {
        return nullptr;
    }
    ArteryFont* font = buildFont();
    if (!font) {
        Logger::fatal("POIAtlas::Builder::build() -> the atlas font could not be built : {}", name);
        return nullptr;
    }
    std::vector<detail::StyleRecord> records;
    std::string error;
    // Read before any font is made, so a bad document leaves nothing in the font registry.
    if (!detail::readStyleDocument(font->metadata, false, true, records, error)) {
        Logger::fatal("POIAtlas::Builder::build() -> {} : {}", error, name);
        return nullptr;
    }
    auto atlas = std::make_unique<POIAtlas>(context);
    atlas->vectorFont = makeFont(*context, fontName(*context, "Carto::poi_vector_icon_", name), *font, 0);
    // Variant 0 is the distance-field page and variant 1 the coloured badges, in the order
    // buildFont draws them.
    atlas->mapFont = makeFont(*context, fontName(*context, "Carto::poi_map_icon_", name), *font, 1);
    for (const detail::StyleRecord& r : records) {
        atlas->styleTable.insert_or_assign(r.code, r.style);
    }
    for (const auto& [code, index] : internal->iconTable) {
        const auto entry = internal->entries.find(code);
        if (entry == internal->entries.end()) {
            continue;
        }
        atlas->names.insert_or_assign(code, entry->second.name);
        // When two entries share a name, the one visited last answers codeOf, while iconName still
        // knows both.
        atlas->codesByName.insert_or_assign(entry->second.name, code);
        atlas->codes.push_back(code);
    }
    // styles() promises ascending codes, whatever order the icon table was walked in.
    std::sort(atlas->codes.begin(), atlas->codes.end());
    return atlas;
}

POIAtlas* POIAtlas::LoadDefault(Context* context) {
    if (!context) {
        return nullptr;
    }
    auto& registry = context->getSharedData();
    if (const auto it = registry.find(DEFAULT_KEY); it != registry.end()) {
        return static_cast<POIAtlasSharedData*>(it->second)->atlas.get();
    }
    auto shared = std::make_unique<POIAtlasSharedData>();
    const std::span<const uint8_t> carried = CartoPackage::entry(CartoPackage::POI_ATLAS);
    Builder builder;
    // The builder and its artery font end with this call; the fonts live on because makeFont has
    // cleared their pointer to it.
    if (builder.loadFromMemory(carried.data(), carried.size())) {
        shared->atlas = builder.build(context, "default");
    }
    if (shared->atlas) {
        shared->atlas->defaultAtlas = true;
    } else {
        Logger::fatal("POIAtlas::LoadDefault() -> the built-in atlas does not read ({} bytes)", carried.size());
    }
    // Taken before release() empties shared. The entry goes in even without an atlas, so the next
    // call returns null at once.
    POIAtlas* atlas = shared->atlas.get();
    registry.insert({DEFAULT_KEY, shared.release()});
    return atlas;
}

} // namespace Tulm::Carto
