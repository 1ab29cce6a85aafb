#pragma once

#include "Tulm/Text/FontFaceFreetype.h"

#include <vector>

namespace Tulm {

// The FreeType face that turns glyph outlines into flat triangle meshes (curves flattened in 8 steps, contours
// classed as outer rings or holes by their signed area and nested by bounding box, each outer ring triangulated
// with its holes). All glyphs point into the face's two shared arrays, so the face lives as long as its font. The
// face works at four times the font's size.
class FontFaceFreetypeMesh : public FontFaceFreetype {
public:
    bool init(Font::Metrics& metrics, Font::Options& options, uint32_t extraFlags) override;
    void buildMeshes(Font::GlyphTable& glyphs, Font::KerningTable& kerning) override;
    bool isAtlas() const override { return false; }

    const std::vector<float>& getVertices() const { return vertices; }
    const std::vector<uint32_t>& getIndices() const { return indices; }

private:
    std::vector<float> vertices; // x, y pairs
    std::vector<uint32_t> indices;
};

} // namespace Tulm
