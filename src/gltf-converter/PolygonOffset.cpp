/*
 * Cuts polygons into a stroke band, an outline and the remaining area, and builds the masks that
 * open the band at doors. Float rings are converted to integer grid paths, combined there by
 * boolean and offset operations, and turned back into closed float rings, so rounding happens only
 * at the two ends. BuildDoorMasks follows the outline around each door position, and its result
 * goes into SplitStroke; the polygons from that can then go through SplitOutline. Conversions and
 * searches report failure by exception, which BuildDoorMasks catches for each door.
 */
#include "gltf-converter/PolygonOffset.h"

#include "gltf-converter/MessageLog.h"
#include "gltf-converter/detail/GridPaths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

namespace g2g::PolygonOffset {

namespace {

using Clip::ClipType;
using Clip::FillRule;

// Clipper's own limit for 64-bit coordinates.
constexpr double GridLimit = 4.0e18;
// The band grows by this many grid units (about 0.0001) so that band and rest overlap.
constexpr double BandOverlap = 104.0;

void warn(const std::string& text) {
    MessageLog::Main().Write(text).End();
}

// Logs before throwing because BuildDoorMasks drops the exception, which leaves the log line as
// the only trace.
[[noreturn]] void failWith(const std::string& text) {
    warn(text);
    throw std::logic_error(text);
}

// Clipper paths close implicitly while rings repeat their first point, so a square of 4 points
// comes back with 5. When the ends already agree within 0.001 on both axes, nothing is added.
Ring toRing(const Clip::Path64& path) {
    Ring ring;
    ring.reserve(path.size() + 1);
    for (const Clip::Point64& p : path) {
        ring.push_back({FromGrid(p.X), FromGrid(p.Y)});
    }
    if (!ring.empty()) {
        const Point2 first = ring.front();
        const Point2 last = ring.back();
        if (std::abs(double(last.x) - double(first.x)) >= 0.001 ||
            std::abs(double(last.y) - double(first.y)) >= 0.001) {
            ring.push_back(first);
        }
    }
    return ring;
}

// Starts inside out, so a box that received no points overlaps nothing and an empty mask is
// dropped by masksNear.
struct Box {
    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float maxX = -std::numeric_limits<float>::max();
    float maxY = -std::numeric_limits<float>::max();

    void add(const Ring& ring) {
        for (const Point2& p : ring) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    // Boxes that merely touch count as overlapping.
    bool overlaps(const Box& other) const {
        return minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY;
    }
};

// Only the masks that can touch the polygon: a layer holds many doors, each of which cuts one or two polygons,
// and subtracting all of them from every polygon made door-heavy stages crawl. The result is the same.
std::vector<Ring> masksNear(const Polygon& polygon, const std::vector<Ring>& masks) {
    // The band is cut by the masks before it is grown, so it still lies within the polygon, and a
    // mask outside this box cannot change it.
    Box box;
    for (const Ring& ring : polygon) {
        box.add(ring);
    }
    std::vector<Ring> near;
    for (const Ring& mask : masks) {
        Box maskBox;
        maskBox.add(mask);
        if (box.overlaps(maskBox)) {
            near.push_back(mask);
        }
    }
    return near;
}

Point2 minus(Point2 a, Point2 b) {
    return {a.x - b.x, a.y - b.y};
}

float dot(Point2 a, Point2 b) {
    return a.x * b.x + a.y * b.y;
}

float length(Point2 v) {
    return std::sqrt(dot(v, v));
}

// The outline segment nearest a point: on `ring` of polygon `polygon`, from point `segment` to the next.
struct Nearest {
    // Points into the polygons that were searched, which must stay alive and unchanged while this
    // is used.
    const Ring* ring = nullptr;
    std::int64_t segment = 0;
    Point2 start;
    Point2 direction; // unit
    float length = 0;
};

// Measures the distance to each segment, not to its endless line. Of equally near segments the
// first one wins. Answers false when no ring offers a segment of usable length.
bool findNearest(const Polygons& polygons, Point2 point, Nearest& nearest) {
    float best = std::numeric_limits<float>::infinity();
    for (const Polygon& polygon : polygons) {
        for (const Ring& ring : polygon) {
            if (ring.size() < 2) {
                continue;
            }
            for (std::size_t s = 0; s + 1 < ring.size(); ++s) {
                const Point2 start = ring[s];
                const Point2 edge = minus(ring[s + 1], start);
                const float l = length(edge);
                const Point2 u = {edge.x / l, edge.y / l};
                const Point2 offset = minus(point, start);
                const float r = dot(u, offset);
                // How far the foot of the perpendicular lies beyond either end, 0 when it falls on
                // the segment. For the segment (0, 0) to (10, 0) and the point (13, 4), r is 13,
                // over is 3, the perpendicular is 4 and the distance 5.
                const float over = r > l ? r - l : std::min(r, 0.0f);
                const float perpendicular = length(minus(offset, {u.x * r, u.y * r}));
                const float distance = std::sqrt(over * over + perpendicular * perpendicular);
                // A zero-length segment gives NaN, which never wins.
                if (distance < best) {
                    best = distance;
                    nearest = {&ring, std::int64_t(s), start, u, l};
                }
            }
        }
    }
    return nearest.ring != nullptr;
}

// Walks along a closed ring of n + 1 points (the last repeating the first); segment indices go round it.
class OutlineWalk {
public:
    // A place on the outline: a segment and the distance from its start. The segment is
    // deliberately not wrapped, so it may be negative or past the last one; that keeps the end of
    // a walk comparable with its start when the walk passes the ring's first point.
    struct Cursor {
        std::int64_t segment;
        float offset;
    };

    // The number of segments is one less than the number of points. The ring is only referred to,
    // and needs at least 2 points, as wrap() divides by this count.
    explicit OutlineWalk(const Ring& ring) : m_ring(ring), m_n(std::int64_t(ring.size()) - 1) {}

    // The second addition handles the negative remainders of C++: with 4 segments, -1 becomes 3
    // and 5 becomes 1.
    std::int64_t wrap(std::int64_t s) const { return ((s % m_n) + m_n) % m_n; }
    Point2 start(std::int64_t s) const { return m_ring[std::size_t(wrap(s))]; }
    // The index after a wrapped one is always within the ring, thanks to the repeated last point.
    Point2 edge(std::int64_t s) const { return minus(m_ring[std::size_t(wrap(s)) + 1], start(s)); }
    float length(std::int64_t s) const { return PolygonOffset::length(edge(s)); }
    // Dividing by the length is sound for cursors from back() and forward(): both stop only on a
    // segment longer than what remains, so its length is above 0.
    Point2 point(Cursor c) const {
        const Point2 e = edge(c.segment);
        const float l = PolygonOffset::length(e);
        const Point2 s = start(c.segment);
        return {s.x + c.offset * e.x / l, s.y + c.offset * e.y / l};
    }
    float perimeter() const {
        float total = 0;
        for (std::int64_t s = 0; s < m_n; ++s) {
            total += length(s);
        }
        return total;
    }

    // Goes d backwards from the distance t on segment k. On a square of side 10, starting 3 along
    // segment 0 and going back 5, 2 remain after the corner, which gives segment -1 at offset 8.
    // The loop ends only if the outline has some length.
    Cursor back(std::int64_t k, float t, float d) const {
        if (t > d) {
            return {k, t - d};
        }
        float remaining = d - t;
        std::int64_t s = k - 1;
        while (length(s) <= remaining) {
            remaining -= length(s);
            --s;
        }
        return {s, length(s) - remaining};
    }

    // The mirror of back(), with l the length of segment k. From 3 along a side of 10, a distance
    // of 5 stays on the side at offset 8, while 9 goes round the corner to offset 2 of the next.
    Cursor forward(std::int64_t k, float t, float l, float d) const {
        if (d < std::max(l - t, 0.0f)) {
            return {k, t + d};
        }
        float remaining = d - (l - t);
        std::int64_t s = k + 1;
        while (length(s) <= remaining) {
            remaining -= length(s);
            ++s;
        }
        return {s, remaining};
    }

private:
    const Ring& m_ring;
    std::int64_t m_n;
};

} // namespace

// Widths go through here too: a value past the grid would overflow the conversion to an integer.
std::int64_t ToGrid(float v) {
    const float scaled = v * float(GridScale);
    // Written as a negated comparison so that NaN is refused as well.
    if (!(std::abs(scaled) < GridLimit)) {
        throw std::range_error("PolygonOffset::ToGrid() -> coordinate outside the grid : " + std::to_string(v));
    }
    // The cast drops the fraction towards zero, so a width and its negative give grid values of
    // equal size.
    return static_cast<std::int64_t>(scaled);
}

float FromGrid(std::int64_t g) {
    // Divides in double and narrows once at the end, since a float could not hold large grid
    // values exactly.
    return static_cast<float>(static_cast<double>(g) / GridScale);
}

Clip::Path64 ToPath64(const std::vector<Point2>& points) {
    Clip::Path64 path;
    path.reserve(points.size());
    for (const Point2& p : points) {
        path.emplace_back(ToGrid(p.x), ToGrid(p.y));
    }
    return path;
}

// Gives the first ring a positive area and the others a negative one, whatever direction the input
// had. The positive fill rule used on these paths depends on it: inside the outer ring the winding
// is 1, inside a hole 1 - 1 = 0, which is empty.
Clip::Paths64 ToPaths64(const Polygon& polygon) {
    Clip::Paths64 paths;
    paths.reserve(polygon.size());
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        Clip::Path64 path = ToPath64(polygon[i]);
        const double area = path.size() < 3 ? 0.0 : Clip::Area(path);
        if (i == 0 ? area < 0 : area >= 0) {
            std::reverse(path.begin(), path.end());
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// A positive delta grows the area and a negative one shrinks it, holes changing the opposite way,
// given the ring directions that ToPaths64 sets.
Clip::Paths64 OffsetPaths(const Clip::Paths64& paths, std::int64_t delta) {
    if (delta == 0) {
        return paths;
    }
    return Clip::Offset(paths, double(delta), Clip::EndType::Polygon);
}

// The flat paths do not say which ring is a hole of which, so a union into a tree recovers the
// nesting. Children of an outer ring are its holes, and children of a hole are islands that start
// polygons of their own. Three squares nested in one another give two polygons: the outermost with
// the middle one as hole, and the innermost.
Polygons ToPolygons(const Clip::Paths64& paths) {
    Clip::PolyTree64 tree;
    Clip::BooleanOp(ClipType::Union, FillRule::EvenOdd, paths, {}, tree);
    Polygons polygons;
    std::deque<const Clip::PolyPath64*> queue(tree.Childs.begin(), tree.Childs.end());
    while (!queue.empty()) {
        const Clip::PolyPath64* outer = queue.front();
        queue.pop_front();
        Polygon& polygon = polygons.emplace_back();
        polygon.push_back(toRing(outer->Contour));
        for (const Clip::PolyPath64* hole : outer->Childs) {
            polygon.push_back(toRing(hole->Contour));
            queue.insert(queue.end(), hole->Childs.begin(), hole->Childs.end());
        }
    }
    return polygons;
}

// Merges polygons one after another, so overlapping ones become a single area. One polygon alone
// comes back as ToPaths64 gives it, without a union.
Clip::Paths64 UnionAll(const Polygons& polygons) {
    if (polygons.empty()) {
        return {};
    }
    Clip::Paths64 result = ToPaths64(polygons.front());
    for (std::size_t i = 1; i < polygons.size(); ++i) {
        result = Clip::BooleanOp(ClipType::Union, FillRule::Positive, result, ToPaths64(polygons[i]));
    }
    return result;
}

Clip::Paths64 DoorMaskPaths(const std::vector<Ring>& masks) {
    Clip::Paths64 paths;
    paths.reserve(masks.size());
    for (const Ring& mask : masks) {
        Clip::Path64 path = ToPath64(mask);
        // All masks must turn the same way: where two of opposite direction overlap, their
        // windings would add up to 0 and the overlap would not be masked.
        if (path.size() >= 3 && Clip::Area(path) < 0) {
            std::reverse(path.begin(), path.end());
        }
        paths.push_back(std::move(path));
    }
    return Clip::BooleanOp(ClipType::Union, FillRule::NonZero, paths, {});
}

// The band is the outline minus its inward offset. A stroke wider than the polygon can hold leaves
// nothing inside, so the whole polygon becomes band; a stroke of 0 gives an empty band and leaves
// everything to the rest.
std::pair<Polygons, Polygons> SplitStroke(const Polygon& polygon, float strokeWidth, const DoorMasks& doorMasks) {
    const Clip::Paths64 outline = ToPaths64(polygon);
    const Clip::Paths64 inside = OffsetPaths(outline, ToGrid(-strokeWidth));
    Clip::Paths64 band = Clip::BooleanOp(ClipType::Difference, FillRule::Positive, outline, inside);
    if (doorMasks && !doorMasks->empty() && !band.empty()) {
        const std::vector<Ring> near = masksNear(polygon, *doorMasks);
        if (!near.empty()) {
            band = Clip::BooleanOp(ClipType::Difference, FillRule::Positive, band, DoorMaskPaths(near));
        }
    }
    band = OffsetPaths(band, std::int64_t(BandOverlap));
    // Taken from the full outline rather than from the inside, so the openings that doors cut into
    // the band fall to the rest.
    const Clip::Paths64 rest = Clip::BooleanOp(ClipType::Difference, FillRule::Positive, outline, band);
    return {ToPolygons(band), ToPolygons(rest)};
}

// Divides the rest by its distance from the band: what lies within outlineWidth becomes the
// outline, what lies farther away the inner part. Both come from the same grown band, so together
// they make up the rest.
std::pair<Polygons, Polygons> SplitOutline(const Polygons& band, const Polygons& rest, float outlineWidth) {
    const Clip::Paths64 b = UnionAll(band);
    const Clip::Paths64 r = UnionAll(rest);
    const Clip::Paths64 grown = OffsetPaths(b, ToGrid(outlineWidth));
    const Clip::Paths64 outline = Clip::BooleanOp(ClipType::Intersection, FillRule::Positive, r, grown);
    const Clip::Paths64 inner = Clip::BooleanOp(ClipType::Difference, FillRule::Positive, r, grown);
    return {ToPolygons(outline), ToPolygons(inner)};
}

// The direction is a unit vector that follows the order of the ring's points, so its sign depends
// on how the ring was drawn.
Point2 FindTangentInMultiPolygon(const Polygons& polygons, Point2 point) {
    Nearest nearest;
    if (!findNearest(polygons, point, nearest)) {
        failWith("[[WARNING]]: Failed FindTangentInMultiPolygon()");
    }
    return nearest.direction;
}

Ring OffsetPolyline(const std::vector<Point2>& points, float thickness) {
    Clip::Paths64 paths{ToPath64(points)};
    const std::int64_t d = ToGrid(thickness);
    if (d != 0) {
        paths = Clip::Offset(paths, double(d), Clip::EndType::Butt);
    }
    // The union resolves places where the thickened line crosses itself. Only the first outermost
    // contour is returned, so any others are reported but left out, and holes are ignored.
    Clip::PolyTree64 tree;
    Clip::BooleanOp(ClipType::Union, FillRule::EvenOdd, paths, {}, tree);
    if (tree.Childs.size() >= 2) {
        warn("[[WARNING]]: Offset curve has 2 or more outer-most curves");
    }
    if (tree.Childs.empty()) {
        return {};
    }
    return toRing(tree.Childs.front()->Contour);
}

// Builds a strip that follows the outline for halfDoor to both sides of the place nearest to the
// point, bending round corners. On a square from (0, 0) to (10, 10), a point at (9, 0) and a
// halfDoor of 3 give the line (6, 0), (10, 0), (10, 2), which is then thickened.
Ring BuildOffsetMask(const Polygons& polygons, Point2 point, float halfDoor, float thickness) {
    Nearest nearest;
    if (!findNearest(polygons, point, nearest)) {
        failWith("[[WARNING]]: Failed BuildOffsetMask(): No Point");
    }
    if (nearest.ring->size() < 3) {
        failWith("[[WARNING]]: Failed BuildOffsetMask(): No Line");
    }
    const OutlineWalk walk(*nearest.ring);
    // A walk round an outline of no length would never end, and one round it a thousand times is no door.
    const float perimeter = walk.perimeter();
    const float distance = std::abs(halfDoor);
    // The negated comparisons also refuse a NaN perimeter or distance, which the loops of the walk
    // could not cope with.
    if (!(perimeter > 0) || !(distance <= 1000 * perimeter)) {
        failWith("[[WARNING]]: Failed BuildOffsetMask(): No Outline");
    }
    // A point past the end of its nearest segment is moved to that end, as both walks expect a
    // start on the segment.
    const float t = std::clamp(dot(nearest.direction, minus(point, nearest.start)), 0.0f, nearest.length);
    const std::int64_t k = nearest.segment;
    OutlineWalk::Cursor a = walk.back(k, t, distance);
    OutlineWalk::Cursor b = walk.forward(k, t, nearest.length, distance);
    if (halfDoor < 0) {
        std::swap(a, b);
    }
    std::vector<Point2> polyline{walk.point(a)};
    // Adds the corners between the two ends. The segment numbers run on without wrapping and
    // start() wraps them, so a door across the ring's first point works too; with both ends on one
    // segment there is no corner to add.
    for (std::int64_t s = a.segment + 1; s <= b.segment; ++s) {
        polyline.push_back(walk.start(s));
    }
    polyline.push_back(walk.point(b));
    return OffsetPolyline(polyline, thickness);
}

nlohmann::json ToFeature(const Polygons& polygons) {
    nlohmann::json coordinates = nlohmann::json::array();
    for (const Polygon& polygon : polygons) {
        nlohmann::json rings = nlohmann::json::array();
        for (const Ring& ring : polygon) {
            nlohmann::json points = nlohmann::json::array();
            for (const Point2& p : ring) {
                // As points is already an array, the braced pair is appended as one [x, y]
                // element.
                points.push_back({p.x, p.y});
            }
            rings.push_back(std::move(points));
        }
        coordinates.push_back(std::move(rings));
    }
    return {{"type", "Feature"}, {"geometry", {{"type", "MultiPolygon"}, {"coordinates", std::move(coordinates)}}}};
}

// Makes a mask for each graph node whose geometry belongs to the given layer. Should two
// geometries of the layer share a uuid, the later one is used. The result is never null but may be
// empty, and SplitStroke treats both alike.
DoorMasks BuildDoorMasks(const Geojson& geojson, std::int32_t layerIndex, float halfDoor, float thickness) {
    std::map<std::string, const Geojson::Geometry*> byUuid;
    for (const Geojson::Geometry& item : geojson.geometries()) {
        if (item.layer == layerIndex) {
            byUuid[item.uuid] = &item;
        }
    }
    auto masks = std::make_shared<std::vector<Ring>>();
    for (const Geojson::GraphNode& node : geojson.graphNodes()) {
        if (node.geometry.empty()) {
            continue;
        }
        const auto found = byUuid.find(node.geometry);
        if (found == byUuid.end()) {
            continue;
        }
        const Polygons& polygons = found->second->polygons;
        // A door that cannot be made is left out; the layer is still drawn.
        try {
            masks->push_back(BuildOffsetMask(polygons, node.position, halfDoor, thickness));
            // The rectangle below is only for doors whose strip threw; without this jump every
            // door would get both masks.
            continue;
        } catch (const std::exception&) {
        }
        try {
            // Falls back to a straight rectangle along the nearest segment, which also works for a
            // ring of two points that BuildOffsetMask refuses. Polygons without any segment fail
            // here as well, and the door gets no mask.
            const Point2 u = FindTangentInMultiPolygon(polygons, node.position);
            const Point2 n = {-u.y, u.x};
            const Point2 p = node.position;
            const float a = halfDoor;
            const float b = thickness;
            // Goes round the four corners and repeats the first to close the ring. At (5, 0) with
            // direction (1, 0), a = 1 and b = 0.5, they are (6, 0.5), (4, 0.5), (4, -0.5) and (6,
            // -0.5).
            masks->push_back({{p.x + a * u.x + b * n.x, p.y + a * u.y + b * n.y},
                              {p.x - a * u.x + b * n.x, p.y - a * u.y + b * n.y},
                              {p.x - a * u.x - b * n.x, p.y - a * u.y - b * n.y},
                              {p.x + a * u.x - b * n.x, p.y + a * u.y - b * n.y},
                              {p.x + a * u.x + b * n.x, p.y + a * u.y + b * n.y}});
        } catch (const std::exception&) {
        }
    }
    return masks;
}

} // namespace g2g::PolygonOffset
