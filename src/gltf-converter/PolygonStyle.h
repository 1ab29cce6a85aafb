#pragma once

#include "gltf-converter/Geojson.h"
#include "gltf-converter/PolygonOffset.h"
#include "gltf-converter/StyleGeometry.h"
#include "gltf-converter/StyleRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

// How one layer's polygons become one glTF mesh: each style turns a polygon into material descriptions, binary
// data items, accessor descriptions and primitive descriptions without touching the glTF document; the style
// mediators turn those into glTF objects. A layer has at most one style, chosen by its style record: a flat fill,
// a fill with a stroke band along its outline, a stroke band raised into walls, or the polygon raised into a prism.
//
// The list operations always give lists as long as the matching counts. Data items that come out empty (count 0)
// are skipped by the mediators together with every accessor and primitive that needs them.
namespace g2g::Style {

class StyleBase {
public:
    virtual ~StyleBase();
};

class PolygonStyle : public StyleBase {
public:
    ~PolygonStyle() override;

    virtual std::vector<MaterialSpec> materials() const = 0;
    virtual std::vector<MeshData> meshData(const Geojson::Polygon& polygon) const = 0;
    virtual std::vector<AccessorSpec> accessorSpecs() const = 0;
    virtual std::vector<PrimitiveSpec> primitiveSpecs() const = 0;
    virtual int materialCount() const = 0;
    virtual int dataCount() const = 0;
    virtual int accessorCount() const = 0;
    virtual int primitiveCount() const = 0;

    void setBasis(const Basis& basis) { m_basis = basis; }
    void setBaseHeight(float height) { m_baseHeight = height; }
    const Basis& basis() const { return m_basis; }
    float baseHeight() const { return m_baseHeight; }

protected:
    // Metallic and roughness from the configuration, double-sided, unlit.
    static MaterialSpec material(const Float4& baseColor);

    Basis m_basis;
    float m_baseHeight = 0;
};

class PolygonFill : public PolygonStyle {
public:
    std::vector<MaterialSpec> materials() const override;
    std::vector<MeshData> meshData(const Geojson::Polygon& polygon) const override;
    std::vector<AccessorSpec> accessorSpecs() const override;
    std::vector<PrimitiveSpec> primitiveSpecs() const override;
    int materialCount() const override { return 1; }
    int dataCount() const override { return 2; }
    int accessorCount() const override { return 2; }
    int primitiveCount() const override { return 1; }

    void setInnerColor(float r, float g, float b, float a) { m_innerColor = {r, g, b, a}; }
    const Float4& innerColor() const { return m_innerColor; }

protected:
    Float4 m_innerColor{};
};

class PolygonStroke : public PolygonFill {
public:
    std::vector<MaterialSpec> materials() const override;
    std::vector<MeshData> meshData(const Geojson::Polygon& polygon) const override;
    std::vector<AccessorSpec> accessorSpecs() const override;
    std::vector<PrimitiveSpec> primitiveSpecs() const override;
    int materialCount() const override { return 2; }
    int dataCount() const override { return 4; }
    int accessorCount() const override { return 4; }
    int primitiveCount() const override { return 2; }

    void setStrokeWidth(float width) { m_strokeWidth = width; }
    void setStrokeColor(float r, float g, float b, float a) { m_strokeColor = {r, g, b, a}; }
    // None behaves as an empty list.
    void setDoorMasks(PolygonOffset::DoorMasks masks) { m_doorMasks = std::move(masks); }
    float strokeWidth() const { return m_strokeWidth; }
    const Float4& strokeColor() const { return m_strokeColor; }
    const PolygonOffset::DoorMasks& doorMasks() const { return m_doorMasks; }

protected:
    float m_strokeWidth = 0;
    Float4 m_strokeColor{};
    PolygonOffset::DoorMasks m_doorMasks;
};

// Raised sides share these; a new one has no light and a black diffuse colour.
struct SideShading {
    Float3 lightDir{0, 0, 0};
    Float4 ambientColor{};
    Float4 diffuseColor{0, 0, 0, 1};
    float extrusionTop = 0;
    float extrusionBottom = 0;
};

// What the wall and the volume add to raise their polygons: the heights and the shading of the sides.
class RaisedSides {
public:
    void setLightDir(float x, float y, float z) { m_sides.lightDir = {x, y, z}; }
    void setAmbientColor(float r, float g, float b, float a) { m_sides.ambientColor = {r, g, b, a}; }
    void setDiffuseColor(float r, float g, float b, float a) { m_sides.diffuseColor = {r, g, b, a}; }
    void setExtrusion(float top, float bottom) {
        m_sides.extrusionTop = top;
        m_sides.extrusionBottom = bottom;
    }
    const SideShading& sides() const { return m_sides; }

protected:
    SideShading m_sides;
};

class PolygonWall : public PolygonStroke, public RaisedSides {
public:
    std::vector<MaterialSpec> materials() const override;
    std::vector<MeshData> meshData(const Geojson::Polygon& polygon) const override;
    std::vector<AccessorSpec> accessorSpecs() const override;
    std::vector<PrimitiveSpec> primitiveSpecs() const override;
    int materialCount() const override { return 4; }
    int dataCount() const override { return 8; }
    int accessorCount() const override { return 8; }
    int primitiveCount() const override { return 4; }

    void setOutlineColor(float r, float g, float b, float a) { m_outlineColor = {r, g, b, a}; }
    void setOutlineWidth(float width) { m_outlineWidth = width; }
    const Float4& outlineColor() const { return m_outlineColor; }
    float outlineWidth() const { return m_outlineWidth; }

private:
    Float4 m_outlineColor{};
    float m_outlineWidth = 0;
};

class PolygonVolume : public PolygonFill, public RaisedSides {
public:
    std::vector<MaterialSpec> materials() const override;
    std::vector<MeshData> meshData(const Geojson::Polygon& polygon) const override;
    std::vector<AccessorSpec> accessorSpecs() const override;
    std::vector<PrimitiveSpec> primitiveSpecs() const override;
    int materialCount() const override { return 2; }
    int dataCount() const override { return 4; }
    int accessorCount() const override { return 4; }
    int primitiveCount() const override { return 2; }
};

// The style of one layer from the configuration's style table, or none for an index outside it or a record of
// no known kind. Stroke and wall styles get the layer's door masks.
std::unique_ptr<PolygonStyle> CreatePolygonStyle(const Geojson& geojson, std::int32_t layerIndex);

} // namespace g2g::Style
