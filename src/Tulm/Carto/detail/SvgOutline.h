#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Tulm::Carto::detail {

// The outline of an SVG icon as the distance-field icons read it: the `d` of the last `path` child of the root
// `svg` element or, when the root has none, of the last `path` child of the root's last `g`; its size from the
// root's `width` and `height`, or from its `viewBox` when both are absent or 0. Transforms, styles and other
// elements are not looked at. Contours are kept as FreeType lays out outlines: points with on-curve, conic
// (quadratic) and cubic control tags, and the index of each contour's last point. Coordinates are the SVG's user
// units, y down.
struct SvgOutline {
    enum Tag : uint8_t { ON = 1, CONIC = 0, CUBIC = 2 };
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    std::vector<Point> points;
    std::vector<uint8_t> tags;
    std::vector<uint32_t> contourEnds;
    double width = 0.0;
    double height = 0.0;
    // The path's own fill rule ("evenodd"); nonzero otherwise.
    bool evenOdd = false;

    // False when the text is not XML with an `svg` root, has no such path or no positive size, or when its path
    // data holds nothing drawable. Path data is read up to its first error, as SVG renderers do.
    bool import(std::string_view svg);
    // The path data alone (appends its contours).
    bool parsePathData(std::string_view d);
};

} // namespace Tulm::Carto::detail
