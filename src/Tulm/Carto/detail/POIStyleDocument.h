#pragma once

#include "Tulm/Carto/POIAtlas.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tulm::Carto::detail {

// One element of a style document: {"code", "name", the five colours as [r, g, b, a], the two thicknesses}.
struct StyleRecord {
    int32_t code = 0;
    std::string name;
    POIAtlas::Style style;
};

// Reads a style document into records, in document order. With `requireStyles` a root without a "styles" array
// is an error (style files); without it, empty text or a missing "styles" gives no records (atlas metadata).
// "name" is read only with `readNames` (a string when present). False with the reason in `error`.
bool readStyleDocument(std::string_view text, bool requireStyles, bool readNames, std::vector<StyleRecord>& out,
                       std::string& error);
// Compact JSON, the keys of each element in byte order, non-ASCII text as UTF-8.
std::string writeStyleDocument(const std::vector<StyleRecord>& records);

} // namespace Tulm::Carto::detail
