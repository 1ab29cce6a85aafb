#pragma once

#include "Tulm/Carto/POIAtlasBuilder.h"
#include "Tulm/Text/ArteryFont.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Carto {

// The builder's state: what `build` reads to make an atlas from the font.
struct POIAtlas::Builder::Internal {
    struct StyleEntry {
        std::string name;
        int32_t code = 0;
        // Empty: keep the SVG the appendix holds.
        std::string iconPath;
        Style style;
    };

    Internal() : entries(16), iconTable(16) {
        entries.max_load_factor(0.5f);
        iconTable.max_load_factor(0.5f);
    }

    // The program sets both, or adopts a font, before building; these serve a builder that does neither.
    uint32_t primaryIconSize = 128;
    uint32_t secondaryIconSize = 64;
    tsl::robin_map<int32_t, StyleEntry> entries;
    // Code to the index of the appendix that holds its SVG.
    tsl::robin_map<int32_t, uint32_t> iconTable;
    bool dirty = false;
    std::unique_ptr<ArteryFont> font;
    IconProgress* progress = nullptr;
    std::vector<std::string> leftOut;
};

} // namespace Tulm::Carto
