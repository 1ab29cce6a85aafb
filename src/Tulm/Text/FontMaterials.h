#pragma once

namespace Tulm {

class Context;

// The five materials that draw font glyphs: multi-channel and single-channel distance-field atlases, coverage
// atlases with an outline layer, colour atlases and glyph meshes. Built from the packages the program carries.
class FontMaterials {
public:
    static constexpr const char* MTSDF = "::font_mtsdf";
    static constexpr const char* SDF = "::font_sdf";
    static constexpr const char* MASK = "::font_mask";
    static constexpr const char* ICON = "::font_icon";
    static constexpr const char* MESH = "::font_mesh";

    // Registers, each when absent from the context's material registry, the icon, mask, sdf, mtsdf and mesh
    // materials (in that order).
    static void registerAll(Context& context);
};

} // namespace Tulm
