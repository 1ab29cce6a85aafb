#pragma once

#include "Tulm/Text/FontFace.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Tulm {

// What the two FreeType faces share: their own FreeType library and face opened from the font's data in memory,
// the Unicode character map, a real-dimension size request and the load flags made from the hinting flags.
class FontFaceFreetype : public FontFace {
public:
    ~FontFaceFreetype() override;

    int kind() const override { return 1; }
    int32_t getLoadFlags() const { return loadFlags; }
    int32_t getFlags() const { return flags; }

protected:
    // Opens the face with the size `options.size` × `sizeFactor` (written back into the options when not 1).
    bool open(Font::Metrics& metrics, Font::Options& options, uint32_t extraFlags, float sizeFactor);
    // Closes FreeType and frees owned font data, clearing both in the options.
    void close();

    Font::Metrics* metrics = nullptr;
    Font::Options* options = nullptr;
    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    int32_t loadFlags = 0;
    int32_t flags = 0;
};

} // namespace Tulm
