#pragma once

#include "Tulm/Text/Font.h"

#include <cstdint>
#include <string>

namespace Tulm {

class Context;

// The context's fonts by name: look-up, loading from memory or from files found through the resource manager's
// search paths, and the fonts built into the program, created on first use. An insertion never replaces a
// registered font. The context keeps the map; the registry's keeper, installed with the first font, deletes every
// registered font when the context is torn down, before the engine goes.
//
// Main thread (the thread that owns the context).
class FontRegistry {
public:
    static constexpr const char* DEFAULT_MTSDF = "::default_mtsdf_16_8";
    static constexpr const char* DEFAULT_SDF = "::default_sdf_32_8";
    static constexpr const char* DEFAULT_MESH_JK = "::default_mesh_jk";
    static constexpr const char* DEFAULT_MESH_KANJI = "::default_mesh_kanji";
    static constexpr const char* REMIX_ICON = "::remixicon";

    // Installs the keeper that deletes the registered fonts with the context (once per context).
    static void install(Context& context);

    static Font* findFont(Context& context, const std::string& name);
    // The font registered under `name`, else a new artery font over `data` (not owned), registered.
    static Font* loadArteryFont(Context& context, const void* data, uint64_t size, const std::string& name,
                                Font::Options options);
    // The font registered under `name`, else a new FreeType font over `data` (not owned), registered.
    static Font* loadFreetypeFont(Context& context, const void* data, uint64_t size, const std::string& name,
                                  Font::Options options);
    // As above with the file at `path`, resolved through the resource manager; null when it does not resolve.
    static Font* loadArteryFontFile(Context& context, const std::string& path, const std::string& name,
                                    Font::Options options);
    static Font* loadFreetypeFontFile(Context& context, const std::string& path, const std::string& name,
                                      Font::Options options);
    // A new artery font from `options` inserted without a look-up first: when the name is taken, the new font is
    // returned unregistered and belongs to the caller.
    static Font* addArteryFont(Context& context, const std::string& name, const Font::Options& options);

    static Font* defaultMTSDFFont(Context& context);
    static Font* defaultSDFFont(Context& context);
    // "::default_mesh_jk" with "::default_mesh_kanji" as its fallback.
    static Font* defaultMeshFont(Context& context);
    // The icon font "::remixicon" at size 32: Remix Icon's private-use glyphs, and Material Icons' where Remix Icon
    // has none (the studio's marks among them), in one atlas.
    static Font* remixIconFont(Context& context);

    // Deletes every registered font and empties the registry.
    static void destroyAll(Context& context);

private:
    static Font* registerFont(Context& context, Font* font);
    static Font* load(Context& context, const void* data, uint64_t size, const std::string& name,
                      Font::Options options, bool freetype);
    static Font* loadFile(Context& context, const std::string& path, const std::string& name, Font::Options options,
                          bool freetype);
};

} // namespace Tulm
