#pragma once

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tulm {
class Context;
class Font;
} // namespace Tulm

namespace Tulm::Carto {

// What AR content needs to show a point of interest of a category code: its name, two icons and a style. The
// icons are glyphs (code point = the code's bit pattern) of two fonts over one artery-font atlas: the vector icon,
// a distance field drawn in any colour and size, and the map icon, a ready-coloured round badge. The style gives
// the colours and outline widths of the icon, the panel behind it and the text beside it.
//
// Atlases are made by `Builder::build` (POIAtlasBuilder.h) and belong to the caller, or are the context's built-in
// one (`LoadDefault`), which the context owns. An atlas does not change once built; its fonts are registered in
// the context's font registry for its lifetime, under names of their own even when two atlases share a name.
//
// Main thread (the thread that owns the context).
class POIAtlas {
public:
    // Colours are RGBA8 with red in the lowest byte; thicknesses in pixels of the map icon.
    struct Style {
        uint32_t iconColor = pack(255, 255, 255, 255);
        uint32_t panelBackgroundColor = pack(128, 128, 128, 255);
        uint32_t panelOutlineColor = pack(255, 255, 255, 255);
        float panelOutlineThickness = 2.0f;
        uint32_t textColor = pack(255, 255, 255, 255);
        uint32_t textOutlineColor = pack(128, 128, 128, 255);
        float textOutlineThickness = 0.0f;

        static constexpr uint32_t pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
            return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
        }
        // Channel 0 red to 3 alpha.
        static constexpr uint8_t channel(uint32_t color, int index) { return uint8_t(color >> (8 * index)); }
    };
    using StyleTable = tsl::robin_map<int32_t, Style>;
    class Builder;

    // The code whose style stands in for codes without one (the map-icon font's replacement code point).
    static constexpr int32_t FALLBACK_CODE = -450500;
    static constexpr const char* DEFAULT_KEY = "Carto::poi_atlas_default";

    // The styles of a style JSON file ({"styles": [{"code": ..., "iconColor": [r, g, b, a], ...}, ...]}), each
    // starting from the defaults; a later element with the same code replaces an earlier one; names are not read.
    // Nothing when the file cannot be read, is not JSON, has no "styles" array, or an element has no integer
    // "code" or a key of the wrong type; `error` then says why (also logged).
    static std::optional<StyleTable> loadStylesJson(const std::string& path, std::string* error = nullptr);
    static std::optional<StyleTable> loadStylesJson(const void* data, size_t size, std::string* error = nullptr);

    // The context's built-in atlas, built on the first call from the atlas the program carries; null (logged)
    // when that does not read. The context owns it.
    static POIAtlas* LoadDefault(Context* context);

    explicit POIAtlas(Context* context);
    // Releases both fonts.
    ~POIAtlas();
    POIAtlas(const POIAtlas&) = delete;
    POIAtlas& operator=(const POIAtlas&) = delete;

    // The codes with both a style and an icon, ascending.
    const std::vector<int32_t>& styles() const { return codes; }
    // The code's name, or null.
    const char* iconName(int32_t code) const;
    bool hasIcon(int32_t code) const { return names.contains(code); }
    // 0 for an unknown name.
    int32_t codeOf(const std::string& name) const;
    // The code's style; else the fallback code's; else null.
    const Style* style(int32_t code) const;
    Font* vectorIconFont() const { return vectorFont; }
    Font* font() const { return mapFont; }
    bool isDefault() const { return defaultAtlas; }
    Context* getContext() const { return context; }

private:
    friend class Builder;

    Context* context = nullptr;
    Font* vectorFont = nullptr;
    Font* mapFont = nullptr;
    std::vector<int32_t> codes;
    tsl::robin_map<std::string, int32_t> codesByName;
    tsl::robin_map<int32_t, std::string> names;
    StyleTable styleTable;
    bool defaultAtlas = false;
};

} // namespace Tulm::Carto
