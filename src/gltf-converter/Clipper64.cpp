/*
 * Polygon booleans, offsets and areas on integer paths, carried out by Clipper 1. Both BooleanOp
 * forms go through one execute template, so flat paths and a tree get the same handling of empty
 * input and failure.
 */
#include "gltf-converter/detail/Clipper64.h"

#include <stdexcept>

namespace g2g::Clip {

namespace {

ClipperLib::ClipType clipType(ClipType type) {
    switch (type) {
    case ClipType::Intersection:
        return ClipperLib::ctIntersection;
    case ClipType::Union:
        return ClipperLib::ctUnion;
    case ClipType::Difference:
        break;
    }
    // Difference is answered after the switch, so a value is returned whatever the enum holds.
    return ClipperLib::ctDifference;
}

ClipperLib::PolyFillType fillType(FillRule rule) {
    switch (rule) {
    case FillRule::EvenOdd:
        return ClipperLib::pftEvenOdd;
    case FillRule::NonZero:
        return ClipperLib::pftNonZero;
    case FillRule::Positive:
        break;
    }
    return ClipperLib::pftPositive;
}

void clear(Paths64& paths) {
    paths.clear();
}

void clear(PolyTree64& tree) {
    tree.Clear();
}

template <class Result>
void execute(ClipType type, FillRule rule, const Paths64& subject, const Paths64& clip, Result& result) {
    ClipperLib::Clipper clipper;
    // AddPaths skips degenerate rings; it throws for coordinates beyond Clipper's range.
    const bool subjects = clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    // The clip paths are added even when the subject yields none: a union then still gives the
    // clip area.
    const bool clips = clipper.AddPaths(clip, ClipperLib::ptClip, true);
    if (!subjects && !clips) {
        // Clipper 1 reports nothing to clip as a failure; it is an empty result.
        clear(result);
        return;
    }
    const ClipperLib::PolyFillType fill = fillType(rule);
    if (!clipper.Execute(clipType(type), result, fill, fill)) {
        throw std::runtime_error("Clip::BooleanOp() -> the clipper refused its paths");
    }
}

} // namespace

double Area(const Path64& path) {
    return ClipperLib::Area(path);
}

Paths64 BooleanOp(ClipType type, FillRule rule, const Paths64& subject, const Paths64& clip) {
    Paths64 result;
    execute(type, rule, subject, clip, result);
    return result;
}

void BooleanOp(ClipType type, FillRule rule, const Paths64& subject, const Paths64& clip, PolyTree64& tree) {
    execute(type, rule, subject, clip, tree);
}

Paths64 Offset(const Paths64& paths, double delta, EndType end) {
    ClipperLib::ClipperOffset offset(MiterLimit, ArcTolerance);
    // Miter joins keep corners sharp up to MiterLimit. Closed polygons grow with a positive delta
    // and shrink with a negative one; other paths are widened as open lines with ends cut off
    // flush.
    offset.AddPaths(paths, ClipperLib::jtMiter,
                    end == EndType::Polygon ? ClipperLib::etClosedPolygon : ClipperLib::etOpenButt);
    Paths64 result;
    offset.Execute(result, delta);
    return result;
}

} // namespace g2g::Clip
