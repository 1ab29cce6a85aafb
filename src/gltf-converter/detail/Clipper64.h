#pragma once

// The few polygon-clipping calls the stroke bands and door gaps need, named as in Clipper2 and carried out by
// Clipper 1 (Debian's polyclipping). Paths are closed rings of 64-bit grid points; a positive area is counter-
// clockwise with Y up. Every call throws (std::exception) when Clipper refuses its input.
#include <polyclipping/clipper.hpp>

namespace g2g::Clip {

using Point64 = ClipperLib::IntPoint;
using Path64 = ClipperLib::Path;
using Paths64 = ClipperLib::Paths;
using PolyTree64 = ClipperLib::PolyTree;
using PolyPath64 = ClipperLib::PolyNode;

enum class ClipType { Intersection, Union, Difference };
enum class FillRule { EvenOdd, NonZero, Positive };
// Open paths end with square cuts at their end points (Butt); closed ones are offset as polygons.
enum class EndType { Polygon, Butt };

// Clipper2's defaults for the converter: miters that are never cut back, no arcs.
constexpr double MiterLimit = 10485760.0;
constexpr double ArcTolerance = 0.0;

double Area(const Path64& path);

// One fill rule for subject and clip, as Clipper2 has it.
Paths64 BooleanOp(ClipType type, FillRule rule, const Paths64& subject, const Paths64& clip);
void BooleanOp(ClipType type, FillRule rule, const Paths64& subject, const Paths64& clip, PolyTree64& tree);

// Miter joins. An open path (Butt) grows by delta on each side; closed paths grow (delta > 0) or shrink.
Paths64 Offset(const Paths64& paths, double delta, EndType end);

} // namespace g2g::Clip
