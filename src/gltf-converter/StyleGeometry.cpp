/*
 * Turns 2D polygons into the bytes, counts and bounds of vertex, index and colour items, and into
 * the plain lists that describe a raised prism. Positions, triangulation, extrusion and point
 * lookup share one numbering, rings in order and points in order from 0 across the whole polygon,
 * so an index from one fits the vertices of another. Packing several polygons adds to each one's
 * indices the number of points written before it. Apart from the triangulator's storage per
 * thread, nothing is kept between calls.
 */
#include "gltf-converter/StyleGeometry.h"

#include "Tulm/Shape/Earcut.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace g2g::Style {

static_assert(std::endian::native == std::endian::little, "glTF data is little-endian and copied as it lies");
static_assert(sizeof(Geojson::Point2) == 2 * sizeof(float), "rings are read by the triangulator as float pairs");

namespace {

// The minimum starts at the largest float and the maximum at the lowest, so the first vertex
// replaces both; an item without vertices keeps this inverted pair.
constexpr std::pair<float, float> EmptyBound{FLT_MAX, -FLT_MAX};

// The count is fixed here and put() does not change it, so the caller must append exactly this
// many vertices. An element is three 4-byte floats, hence 12 bytes.
MeshData vertexItem(std::size_t count) {
    MeshData item;
    item.bytes.reserve(count * 12);
    item.count = static_cast<std::int32_t>(count);
    item.elementSize = 12;
    item.target = MeshData::VertexTarget;
    item.bounds.assign(3, EmptyBound);
    return item;
}

void put(MeshData& item, const Float3& v) {
    const std::size_t at = item.bytes.size();
    item.bytes.resize(at + 12);
    std::memcpy(item.bytes.data() + at, v.data(), 12);
    for (std::size_t c = 0; c < 3; ++c) {
        // A NaN component fails both comparisons and leaves the bounds as they were.
        item.bounds[c].first = std::min(item.bounds[c].first, v[c]);
        item.bounds[c].second = std::max(item.bounds[c].second, v[c]);
    }
}

void putPositions(MeshData& item, const Geojson::Polygon& polygon, const Basis& basis, float height) {
    for (const Geojson::Ring& ring : polygon) {
        for (const Geojson::Point2& p : ring) {
            put(item, basis.place(p, height));
        }
    }
}

// Shifts each index by the number of vertices that precede its polygon. The item's count is not
// touched; callers set it once the list is complete.
void putIndices(MeshData& item, const std::vector<std::uint32_t>& indices, std::uint32_t base) {
    const std::size_t at = item.bytes.size();
    item.bytes.resize(at + indices.size() * 4);
    std::uint8_t* out = item.bytes.data() + at;
    for (std::uint32_t i : indices) {
        i += base;
        std::memcpy(out, &i, 4);
        out += 4;
    }
}

MeshData indexItem(std::size_t reserve) {
    MeshData item;
    item.bytes.reserve(reserve * 4);
    item.elementSize = 4;
    item.target = MeshData::IndexTarget;
    return item;
}

} // namespace

// With the default basis, (2, 3) at height 5 lands at (2, 5, -3).
Float3 Basis::place(Geojson::Point2 p, float h) const {
    return {p.x * a[0] + p.y * b[0] + h * d[0], p.x * a[1] + p.y * b[1] + h * d[1], p.x * a[2] + p.y * b[2] + h * d[2]};
}

std::size_t PointCount(const Geojson::Polygon& polygon) {
    std::size_t n = 0;
    for (const Geojson::Ring& ring : polygon) {
        n += ring.size();
    }
    return n;
}

MeshData Positions(const Geojson::Polygon& polygon, const Basis& basis, float height) {
    MeshData item = vertexItem(PointCount(polygon));
    putPositions(item, polygon, basis, height);
    return item;
}

std::vector<std::uint32_t> Triangulate(const Geojson::Polygon& polygon) {
    // One conversion runs at a time on a thread; the triangulator keeps its node storage between polygons.
    thread_local Tulm::Impl::Earcut earcut;
    earcut.clear({});
    std::uint32_t base = 0;
    for (const Geojson::Ring& ring : polygon) {
        earcut.addRing(reinterpret_cast<const float*>(ring.data()), ring.size(), base);
        // The next ring is numbered on from here: after a ring of 5 points the second one starts
        // at 5.
        base += static_cast<std::uint32_t>(ring.size());
    }
    std::vector<std::uint32_t> indices;
    if (!earcut.triangulate(indices)) {
        throw std::range_error("Style::Triangulate() -> a polygon point is not finite");
    }
    return indices;
}

std::pair<MeshData, MeshData> PackPolygons(const Polygons& polygons, const Basis& basis, float height) {
    std::size_t points = 0;
    for (const Geojson::Polygon& polygon : polygons) {
        points += PointCount(polygon);
    }
    MeshData positions = vertexItem(points);
    // Three indices per point is only a starting capacity; the vector grows if holes call for
    // more.
    MeshData indices = indexItem(points * 3);
    std::uint32_t base = 0;
    for (const Geojson::Polygon& polygon : polygons) {
        putPositions(positions, polygon, basis, height);
        // Triangulate numbers each polygon from 0, so after a polygon of 5 points the next one's
        // index 2 is written as 7.
        putIndices(indices, Triangulate(polygon), base);
        base += static_cast<std::uint32_t>(PointCount(polygon));
    }
    indices.count = static_cast<std::int32_t>(indices.bytes.size() / 4);
    return {std::move(positions), std::move(indices)};
}

Extrusion ExtrudePolygon(const Geojson::Polygon& polygon, const Basis& basis, float top, float bottom) {
    const auto n = static_cast<std::uint32_t>(PointCount(polygon));
    Extrusion result;
    result.vertices.resize(std::size_t(n) * 4);
    std::uint32_t k = 0;
    for (const Geojson::Ring& ring : polygon) {
        for (const Geojson::Point2& p : ring) {
            result.vertices[k] = basis.place(p, top);
            result.vertices[n + k] = basis.place(p, bottom);
            result.vertices[2 * n + k] = result.vertices[k];
            result.vertices[3 * n + k] = result.vertices[n + k];
            ++k;
        }
    }
    result.cap = Triangulate(polygon);
    std::uint32_t base = 0;
    for (const Geojson::Ring& ring : polygon) {
        const auto c = static_cast<std::uint32_t>(ring.size());
        // Nothing joins the last point to the first: a ring closes only if its first point is
        // repeated at the end, so 5 such points give 4 side quads. Rings of 0 or 1 points give
        // none.
        for (std::uint32_t i = 0; c > 1 && i + 1 < c; ++i) {
            const std::uint32_t b = base + i;
            // A segment takes its start corners from blocks 0 and 1 and its end corners from the
            // copies in blocks 2 and 3, so neighbouring segments share no vertex and can be
            // coloured separately. With 4 points in all, segment 0 gives 0, 4, 9 and 4, 13, 9.
            result.sides.insert(result.sides.end(), {b, n + b, 2 * n + b + 1, n + b, 3 * n + b + 1, 2 * n + b + 1});
        }
        base += c;
    }
    return result;
}

std::vector<Float4> ShadeSides(const std::vector<Float3>& vertices, const std::vector<std::uint32_t>& sides,
                               const Float3& lightDir, const Float4& ambient, const Float4& diffuse) {
    std::vector<Float4> colours(vertices.size(), Float4{0, 0, 0, 1});
    for (std::size_t t = 0; t + 2 < sides.size(); t += 3) {
        const Float3& p0 = vertices[sides[t]];
        const Float3& p1 = vertices[sides[t + 1]];
        const Float3& p2 = vertices[sides[t + 2]];
        const Float3 e0{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const Float3 e1{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
        Float3 normal{e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        // A triangle with almost no area keeps its tiny normal, which avoids a division by zero;
        // with a unit light direction it ends up practically ambient.
        if (length > 1e-8f) {
            for (float& c : normal) {
                c /= length;
            }
        }
        // The absolute value makes the shade independent of the triangle's winding. With k = 0.6,
        // ambient 0.2 and diffuse 0.5 a channel becomes 0.5; sums above 1 are left for ToRGBA8 to
        // clamp.
        const float k = std::abs(normal[0] * lightDir[0] + normal[1] * lightDir[1] + normal[2] * lightDir[2]);
        const Float4 colour{ambient[0] + k * diffuse[0], ambient[1] + k * diffuse[1], ambient[2] + k * diffuse[2], 1};
        for (std::size_t v = 0; v < 3; ++v) {
            // A vertex shared by two triangles keeps the later colour; the two halves of an
            // extruded side lie in one plane, so they agree.
            colours[sides[t + v]] = colour;
        }
    }
    return colours;
}

std::vector<std::uint8_t> ToRGBA8(const std::vector<Float4>& colours, bool withAlpha) {
    const std::size_t channels = withAlpha ? 4 : 3;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(colours.size() * channels);
    for (const Float4& colour : colours) {
        for (std::size_t c = 0; c < channels; ++c) {
            // NaN fails the comparison and becomes 0, like any value at or below 0.
            const float v = std::min(colour[c], 1.0f);
            // The product is truncated, not rounded: 0.5 gives 127 and 1 gives 255.
            bytes.push_back(v > 0 ? static_cast<std::uint8_t>(v * 255.0f) : 0);
        }
    }
    return bytes;
}

Geojson::Point2 PointAt(const Geojson::Polygon& polygon, std::uint32_t index) {
    std::size_t left = index;
    for (const Geojson::Ring& ring : polygon) {
        if (left < ring.size()) {
            return ring[left];
        }
        // With rings of 5 and 4 points, index 6 becomes point 1 of the second ring.
        left -= ring.size();
    }
    char text[64];
    std::snprintf(text, sizeof text, "Tried to access %d-th element of a Geojson::Polygon of size %d", int(index),
                  int(PointCount(polygon)));
    throw std::out_of_range(text);
}

void FixWinding(const Geojson::Polygon& polygon, std::vector<std::uint32_t>& indices) {
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        // Caught per triangle, so an index past the last point skips that triangle and the loop
        // goes on with the next.
        try {
            const Geojson::Point2 a = PointAt(polygon, indices[t]);
            const Geojson::Point2 b = PointAt(polygon, indices[t + 1]);
            const Geojson::Point2 c = PointAt(polygon, indices[t + 2]);
            // A negative cross product means clockwise with Y up: (0, 0), (0, 1), (1, 0) gives -1
            // and is swapped. Triangles of zero area stay as they are.
            if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0) {
                std::swap(indices[t + 1], indices[t + 2]);
            }
        } catch (const std::out_of_range&) {
        }
    }
}

nlohmann::json SpecularGlossiness(const Float4& diffuse) {
    // Each outer element is a pair starting with a string, so nlohmann::json builds an object; the
    // factor lists start with numbers and become arrays.
    return {{"diffuseFactor", {diffuse[0], diffuse[1], diffuse[2], diffuse[3]}},
            {"specularFactor", {0, 0, 0}},
            {"glossinessFactor", 0}};
}

MeshData VertexItem(const std::vector<Float3>& vertices) {
    MeshData item = vertexItem(vertices.size());
    for (const Float3& v : vertices) {
        put(item, v);
    }
    return item;
}

MeshData IndexItem(const std::vector<std::uint32_t>& indices) {
    MeshData item = indexItem(indices.size());
    putIndices(item, indices, 0);
    item.count = static_cast<std::int32_t>(indices.size());
    return item;
}

MeshData ColourItem(const std::vector<Float4>& colours) {
    MeshData item;
    // Alpha is kept so that each colour fills the 4 bytes declared as elementSize below.
    item.bytes = ToRGBA8(colours, true);
    item.count = static_cast<std::int32_t>(colours.size());
    item.elementSize = 4;
    item.target = MeshData::VertexTarget;
    return item;
}

} // namespace g2g::Style
