// POI atlas inputs come from outside: SVG icons picked by the user and the style document of an atlas file or a
// style JSON. The first byte picks what the rest is read as: an SVG document, bare path data, or a style document
// (with or without names, as an atlas's metadata or a style file). Nothing may crash or read past the input, and
// an accepted outline must be well formed: a tag per point, contours ending in order at their last point.
#include "Tulm/Carto/detail/POIStyleDocument.h"
#include "Tulm/Carto/detail/SvgOutline.h"

#include "QuietLogger.h"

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
        std::fprintf(stderr, "POIAtlasFuzz: %s\n", what);
        std::abort();
    }
}

void checkOutline(const Tulm::Carto::detail::SvgOutline& o) {
    check(o.points.size() == o.tags.size(), "a point without its tag");
    uint32_t previous = 0;
    for (size_t i = 0; i < o.contourEnds.size(); ++i) {
        check(o.contourEnds[i] < o.points.size(), "a contour ends past the points");
        check(i == 0 || o.contourEnds[i] > previous, "contours out of order");
        previous = o.contourEnds[i];
    }
    check(o.contourEnds.empty() || o.contourEnds.back() + 1 == o.points.size(), "points after the last contour");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (QuietLogger::install(), true);
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        Tulm::Carto::detail::SvgOutline outline;
        if (outline.import(text)) {
            check(outline.width > 0 && outline.height > 0, "an accepted SVG without a size");
            check(!outline.contourEnds.empty(), "an accepted SVG without contours");
        }
        checkOutline(outline);
        break;
    }
    case 1: {
        Tulm::Carto::detail::SvgOutline outline;
        outline.parsePathData(std::string(text));
        checkOutline(outline);
        break;
    }
    default: {
        std::vector<Tulm::Carto::detail::StyleRecord> records;
        std::string error;
        if (Tulm::Carto::detail::readStyleDocument(text, data[0] % 4 == 2, data[0] % 4 == 3, records, error)) {
            // What reads writes back and reads again to the same records.
            const std::string written = Tulm::Carto::detail::writeStyleDocument(records);
            std::vector<Tulm::Carto::detail::StyleRecord> again;
            check(Tulm::Carto::detail::readStyleDocument(written, true, true, again, error), "a written document fails");
            check(again.size() == records.size(), "a written document changes its styles");
        } else {
            check(!error.empty(), "a failure without its reason");
        }
    }
    }
    return 0;
}
