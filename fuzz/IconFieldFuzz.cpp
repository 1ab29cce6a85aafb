// The vector icons of a POI atlas from a user's SVG: the outline import and its multi-channel distance field, as
// "Generate POI Atlas" makes them. Nothing may crash, meet undefined behaviour (arcs of extreme numbers) or take
// long: an outline whose field would cost too much (thousands of contours) must be refused quickly, and scripts/
// fuzz.sh runs this target with a short time limit per input. A field that is drawn has its size.
//
// Input: one byte, then the text. The byte's low three bits give the field's width, 16 to 128 pixels; with bit 3
// set the text is bare path data, drawn in a 16 x 16 document, else it is a whole SVG document.
#include "Tulm/Carto/detail/IconDistanceField.h"
#include "Tulm/Carto/detail/SvgOutline.h"

#include "QuietLogger.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "IconFieldFuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (QuietLogger::install(), true);
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    const uint32_t width = 16u * (1u + (data[0] & 7u));
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string document;
    if (data[0] & 8u) {
        document = R"(<svg width="16" height="16"><path d=")";
        // The attribute ends at a quote: path data holds none.
        for (const char c : text) {
            document += c == '"' ? ' ' : c;
        }
        document += R"("/></svg>)";
    } else {
        document.assign(text);
    }
    Tulm::Carto::detail::SvgOutline outline;
    if (!outline.import(document)) {
        return 0;
    }
    check(outline.points.size() == outline.tags.size(), "a point without its tag");
    check(!outline.contourEnds.empty() && outline.contourEnds.back() + 1 == outline.points.size(),
          "contours that do not end at the last point");
    // The atlas's own sizing: the width given, the height as the drawing scales. Past a few hundred rows a field
    // only costs more texels (which the page's size bounds), not what this target looks for.
    const double scale = width / outline.width;
    const double rows = std::trunc(scale * outline.height);
    if (!(rows >= 1.0) || rows > 1024.0) {
        return 0;
    }
    const auto height = uint32_t(rows);
    Tulm::Carto::detail::IconDistanceField field(20);
    std::vector<uint8_t> rgba;
    if (field.render(outline, scale, width, height, rgba)) {
        check(rgba.size() == size_t(width) * height * 4, "a field of the wrong size");
    }
    return 0;
}
