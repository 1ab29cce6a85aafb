#pragma once

#include "gltf-converter/Geojson.h"
#include "gltf-converter/StyleRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The geometry the polygon styles share: placing 2D points in glTF space, triangulating polygons, packing lists
// of polygons into vertex and index items, raising a polygon into a prism and shading its sides.
namespace g2g::Style {

using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;
using Polygons = std::vector<Geojson::Polygon>;

// Columns a, b and d: a point (x, y) at height h lands at x a + y b + h d.
struct Basis {
    Float3 a{1, 0, 0};
    Float3 b{0, 0, -1};
    Float3 d{0, 1, 0};

    Float3 place(Geojson::Point2 p, float h) const;
};

// A raised polygon: four blocks of N vertices (top, bottom, and a copy of each), the top cap's triangles in block 0
// and two triangles per ring segment round the sides.
struct Extrusion {
    std::vector<Float3> vertices;
    std::vector<std::uint32_t> cap;
    std::vector<std::uint32_t> sides;
};

std::size_t PointCount(const Geojson::Polygon& polygon);

// Every point of every ring in order (a repeated closing point kept), with bounds per component.
MeshData Positions(const Geojson::Polygon& polygon, const Basis& basis, float height);
// Earcut over the rings, outer first; indices into the points flattened as Positions writes them. Throws
// std::range_error for a point that is not finite.
std::vector<std::uint32_t> Triangulate(const Geojson::Polygon& polygon);
// (positions, indices) of all the polygons one after the other, each triangulated on its own.
std::pair<MeshData, MeshData> PackPolygons(const Polygons& polygons, const Basis& basis, float height);

Extrusion ExtrudePolygon(const Geojson::Polygon& polygon, const Basis& basis, float top, float bottom);
// Side triangles take ambient + |n . lightDir| diffuse (alpha 1) on all three vertices; others stay (0, 0, 0, 1).
std::vector<Float4> ShadeSides(const std::vector<Float3>& vertices, const std::vector<std::uint32_t>& sides,
                               const Float3& lightDir, const Float4& ambient, const Float4& diffuse);
// Channels clamped to [0, 1] and truncated to bytes; four per colour with alpha, three without.
std::vector<std::uint8_t> ToRGBA8(const std::vector<Float4>& colours, bool withAlpha);

// Point `index` of the polygon's rings flattened in order; throws std::out_of_range past the last point.
Geojson::Point2 PointAt(const Geojson::Polygon& polygon, std::uint32_t index);
// Turns every triangle of the index list counter-clockwise (by swapping its second and third index); triangles
// that name a point the polygon does not have are left as they are.
void FixWinding(const Geojson::Polygon& polygon, std::vector<std::uint32_t>& indices);

// The KHR_materials_pbrSpecularGlossiness object of a colour (R, G, B, A) with no specular part.
nlohmann::json SpecularGlossiness(const Float4& diffuse);

MeshData VertexItem(const std::vector<Float3>& vertices);
MeshData IndexItem(const std::vector<std::uint32_t>& indices);
MeshData ColourItem(const std::vector<Float4>& colours);

} // namespace g2g::Style
