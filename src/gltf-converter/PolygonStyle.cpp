/*
 * Turns a polygon into the parts of a glTF mesh: materials, binary items, accessors and
 * primitives. The parts refer to each other by list position: a primitive names its accessors and
 * material that way, and an accessor names its data item, so a style's four lists must be changed
 * together. The stroke and the wall first split the polygon with PolygonOffset; the wall and the
 * volume extrude their raised parts and join them with appendRaised. CreatePolygonStyle picks the
 * style from the configuration and fills in the settings that meshData and materials later read.
 */
#include "gltf-converter/PolygonStyle.h"

#include "gltf-converter/Config.h"
#include "gltf-converter/LayerStyle.h"

#include <nlohmann/json.hpp>

namespace g2g::Style {

namespace {

constexpr std::int32_t Float = 5126;
constexpr std::int32_t UnsignedInt = 5125;
constexpr std::int32_t UnsignedByte = 5121;
constexpr std::int32_t Scalar = 0;
constexpr std::int32_t Vec3 = 2;
constexpr std::int32_t Vec4 = 3;
// Base colour for shaded sides: glTF multiplies it by the vertex colour, so white leaves the
// computed shades as they are.
constexpr Float4 White{1, 1, 1, 1};

// The range 0 to 3 asks for a minimum and maximum per axis, which glTF requires on positions. The
// index and colour specs leave the range empty and so get no bounds.
AccessorSpec positionsOf(std::int32_t data) {
    return {data, 0, Float, Vec3, 0, 3, false};
}

AccessorSpec indicesOf(std::int32_t data) {
    return {data, 0, UnsignedInt, Scalar, 0, 0, false};
}

// Normalized, so a stored byte of 255 is read as 1.0 and 0 as 0.0.
AccessorSpec coloursOf(std::int32_t data) {
    return {data, 0, UnsignedByte, Vec4, 0, 0, true};
}

// The first three numbers are positions in the style's accessor list, with -1 as the colour for no
// vertex colours; mode 4 is glTF's triangle list.
PrimitiveSpec primitive(std::int32_t position, std::int32_t color, std::int32_t indices, std::int32_t material) {
    return {position, color, indices, material, 4};
}

// The raised polygons one after the other: positions, top caps, sides and side colours.
void appendRaised(const std::vector<Extrusion>& raised, const SideShading& sides, MeshData& positions, MeshData& caps,
                  MeshData& walls, MeshData& colours) {
    std::vector<Float3> vertices;
    std::vector<std::uint32_t> capIndices;
    std::vector<std::uint32_t> sideIndices;
    std::vector<Float4> shades;
    std::size_t total = 0;
    for (const Extrusion& e : raised) {
        total += e.vertices.size();
    }
    vertices.reserve(total);
    shades.reserve(total);
    for (const Extrusion& e : raised) {
        // Each extrusion numbers its vertices from 0, so its indices move up by the vertices
        // already placed: after a first part of 8 vertices, index 2 of the second becomes 10. Cap
        // and sides index the same vertices and take the same base.
        const auto base = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), e.vertices.begin(), e.vertices.end());
        for (std::uint32_t i : e.cap) {
            capIndices.push_back(base + i);
        }
        for (std::uint32_t i : e.sides) {
            sideIndices.push_back(base + i);
        }
        // Added in the same part order as the vertices, so that shades and vertices stay in step;
        // this relies on ShadeSides giving one colour per vertex of the part.
        const std::vector<Float4> c =
            ShadeSides(e.vertices, e.sides, sides.lightDir, sides.ambientColor, sides.diffuseColor);
        shades.insert(shades.end(), c.begin(), c.end());
    }
    positions = VertexItem(vertices);
    caps = IndexItem(capIndices);
    walls = IndexItem(sideIndices);
    colours = ColourItem(shades);
}

} // namespace

StyleBase::~StyleBase() = default;
PolygonStyle::~PolygonStyle() = default;

MaterialSpec PolygonStyle::material(const Float4& baseColor) {
    // The same for every material: the studio shows these meshes unlit, whatever the configuration says.
    static const auto Unlit =
        std::make_shared<const nlohmann::json>(nlohmann::json{{"KHR_materials_unlit", nlohmann::json::object()}});
    // The configuration is read at each call, while the extension JSON above is built once and
    // shared by pointer.
    const Config& config = Config::Instance();
    return {baseColor, config.pbrMetallic, config.pbrRoughness, true, Unlit};
}

// Fill: the polygon itself.

std::vector<MaterialSpec> PolygonFill::materials() const {
    return {material(m_innerColor)};
}

std::vector<MeshData> PolygonFill::meshData(const Geojson::Polygon& polygon) const {
    std::vector<MeshData> items(static_cast<std::size_t>(dataCount()));
    items[0] = Positions(polygon, m_basis, m_baseHeight);
    // These indices point into item 0, so Triangulate must number the points in the order in which
    // Positions writes them.
    items[1] = IndexItem(Triangulate(polygon));
    return items;
}

std::vector<AccessorSpec> PolygonFill::accessorSpecs() const {
    return {positionsOf(0), indicesOf(1)};
}

std::vector<PrimitiveSpec> PolygonFill::primitiveSpecs() const {
    return {primitive(0, -1, 1, 0)};
}

// Stroke: the rest of the polygon, then the band along its outline.

std::vector<MaterialSpec> PolygonStroke::materials() const {
    return {material(m_innerColor), material(m_strokeColor)};
}

std::vector<MeshData> PolygonStroke::meshData(const Geojson::Polygon& polygon) const {
    std::vector<MeshData> items(static_cast<std::size_t>(dataCount()));
    // Either part may come out empty, such as the rest when the band covers a narrow polygon. Its
    // items then stay in their places with count 0, and the mediator drops the matching primitive.
    const auto [band, rest] = PolygonOffset::SplitStroke(polygon, m_strokeWidth, m_doorMasks);
    std::tie(items[0], items[1]) = PackPolygons(rest, m_basis, m_baseHeight);
    std::tie(items[2], items[3]) = PackPolygons(band, m_basis, m_baseHeight);
    return items;
}

std::vector<AccessorSpec> PolygonStroke::accessorSpecs() const {
    return {positionsOf(0), indicesOf(1), positionsOf(2), indicesOf(3)};
}

std::vector<PrimitiveSpec> PolygonStroke::primitiveSpecs() const {
    return {primitive(0, -1, 1, 0), primitive(2, -1, 3, 1)};
}

// Wall: the inner floor, an outline strip inside the band, and the band raised with shaded sides.

std::vector<MaterialSpec> PolygonWall::materials() const {
    return {material(m_innerColor), material(m_outlineColor), material(White), material(m_strokeColor)};
}

std::vector<MeshData> PolygonWall::meshData(const Geojson::Polygon& polygon) const {
    std::vector<MeshData> items(static_cast<std::size_t>(dataCount()));
    const auto [band, rest] = PolygonOffset::SplitStroke(polygon, m_strokeWidth, m_doorMasks);
    // Only the rest is split again, so the strip and the inner floor together cover what the band
    // left.
    const auto [outline, inner] = PolygonOffset::SplitOutline(band, rest, m_outlineWidth);
    // Vertex items come first (0 to 2), then index items (3 to 6), then the side colours (7): the
    // floor pairs 0 with 3 and the strip pairs 1 with 4.
    std::tie(items[0], items[3]) = PackPolygons(inner, m_basis, m_baseHeight);
    std::tie(items[1], items[4]) = PackPolygons(outline, m_basis, m_baseHeight);
    std::vector<Extrusion> raised;
    raised.reserve(band.size());
    // The band can be several polygons, for instance where door masks cut it, and each is raised
    // separately.
    for (const Geojson::Polygon& part : band) {
        raised.push_back(ExtrudePolygon(part, m_basis, m_sides.extrusionTop, m_sides.extrusionBottom));
    }
    // The parameters run positions, caps, sides, colours, so the caps go to item 6 and the sides
    // to item 5.
    appendRaised(raised, m_sides, items[2], items[6], items[5], items[7]);
    return items;
}

std::vector<AccessorSpec> PolygonWall::accessorSpecs() const {
    return {positionsOf(0), positionsOf(1), positionsOf(2), indicesOf(3),
            indicesOf(4),   indicesOf(5),   indicesOf(6),   coloursOf(7)};
}

std::vector<PrimitiveSpec> PolygonWall::primitiveSpecs() const {
    // The last two primitives share positions 2: the sides (5) take colours 7 and the white
    // material 2, the caps (6) take no vertex colours and the stroke colour, material 3.
    return {primitive(0, -1, 3, 0), primitive(1, -1, 4, 1), primitive(2, 7, 5, 2), primitive(2, -1, 6, 3)};
}

// Volume: the polygon raised as it is (no grid round trip), its top cap and its shaded sides.

std::vector<MaterialSpec> PolygonVolume::materials() const {
    return {material(m_innerColor), material(White)};
}

std::vector<MeshData> PolygonVolume::meshData(const Geojson::Polygon& polygon) const {
    std::vector<MeshData> items(static_cast<std::size_t>(dataCount()));
    // Unlike in the wall, the cap indices (1) come before the side indices (2) here, and
    // primitiveSpecs follows that order.
    appendRaised({ExtrudePolygon(polygon, m_basis, m_sides.extrusionTop, m_sides.extrusionBottom)}, m_sides, items[0],
                 items[1], items[2], items[3]);
    return items;
}

std::vector<AccessorSpec> PolygonVolume::accessorSpecs() const {
    return {positionsOf(0), indicesOf(1), indicesOf(2), coloursOf(3)};
}

std::vector<PrimitiveSpec> PolygonVolume::primitiveSpecs() const {
    return {primitive(0, -1, 1, 0), primitive(0, 3, 2, 1)};
}

std::unique_ptr<PolygonStyle> CreatePolygonStyle(const Geojson& geojson, std::int32_t layerIndex) {
    const Config& config = Config::Instance();
    if (layerIndex < 0 || static_cast<std::size_t>(layerIndex) >= config.layerStyles.size()) {
        return nullptr;
    }
    const LayerStyle& r = config.layerStyles[static_cast<std::size_t>(layerIndex)];
    const auto& t = config.transform;
    // The transform holds its numbers in pairs, so even and odd entries are gathered apart: {1, 2,
    // 3, 4, 5, 6} gives {1, 3, 5} and {2, 4, 6}.
    const Basis basis{{t[0], t[2], t[4]}, {t[1], t[3], t[5]}, config.depthDirection};
    // These helpers take base class references, so the wall can go through stroke, which itself
    // calls fill, and then through raise.
    auto fill = [&](PolygonFill& style) {
        style.setBasis(basis);
        style.setBaseHeight(r.baseHeight);
        style.setInnerColor(r.innerColor[0], r.innerColor[1], r.innerColor[2], r.innerColor[3]);
    };
    auto stroke = [&](PolygonStroke& style) {
        fill(style);
        style.setStrokeColor(r.strokeColor[0], r.strokeColor[1], r.strokeColor[2], r.strokeColor[3]);
        // BuildDoorMasks takes half the door's length, and a thickness a tenth over the stroke
        // width so that the cut goes right through the band: a stroke width of 2 gives a mask
        // reaching 2.2 to each side.
        style.setDoorMasks(
            PolygonOffset::BuildDoorMasks(geojson, layerIndex, config.doorWidth * 0.5f, r.strokeWidth * 1.1f));
        style.setStrokeWidth(r.strokeWidth);
    };
    auto raise = [&](RaisedSides& style) {
        style.setLightDir(r.lightDir[0], r.lightDir[1], r.lightDir[2]);
        style.setAmbientColor(r.ambientColor[0], r.ambientColor[1], r.ambientColor[2], r.ambientColor[3]);
        style.setDiffuseColor(r.diffuseColor[0], r.diffuseColor[1], r.diffuseColor[2], r.diffuseColor[3]);
        // The sides start at the base height, level with the flat parts.
        style.setExtrusion(r.extrusionTop, r.baseHeight);
    };
    switch (r.type) {
    case LayerStyle::Fill: {
        auto style = std::make_unique<PolygonFill>();
        fill(*style);
        return style;
    }
    case LayerStyle::Stroke: {
        auto style = std::make_unique<PolygonStroke>();
        stroke(*style);
        return style;
    }
    case LayerStyle::Wall: {
        auto style = std::make_unique<PolygonWall>();
        stroke(*style);
        style->setOutlineColor(r.outlineColor[0], r.outlineColor[1], r.outlineColor[2], r.outlineColor[3]);
        style->setOutlineWidth(r.outlineWidth);
        raise(*style);
        return style;
    }
    case LayerStyle::Volume: {
        auto style = std::make_unique<PolygonVolume>();
        fill(*style);
        raise(*style);
        return style;
    }
    default:
        // With no style, the mediator's build returns -1 and the aggregate's add does nothing.
        return nullptr;
    }
}

} // namespace g2g::Style
