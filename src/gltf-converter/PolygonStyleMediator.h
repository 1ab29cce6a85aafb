#pragma once

#include "gltf-converter/Geojson.h"
#include "gltf-converter/PolygonStyle.h"
#include "gltf-converter/StyleRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace g2g {
class GltfData;
}

namespace g2g::Style {

// Turns a polygon style's descriptions into objects of the glTF being built: materials, buffer views over bytes
// appended to the binary buffer, accessors, primitives and one mesh, whose index it answers. This one makes a
// mesh per polygon and its materials once, at the first build; empty data items are skipped with everything that
// needs them. Builder and modifier failures pass through as their exceptions; what was appended before stays.
//
// Works on one document in the calling thread.
class PolygonStyleMediator {
public:
    // Takes the style over (the caller's pointer is left empty); the document must outlive the mediator.
    PolygonStyleMediator(GltfData& document, std::unique_ptr<PolygonStyle>& style);
    virtual ~PolygonStyleMediator();
    PolygonStyleMediator(const PolygonStyleMediator&) = delete;
    PolygonStyleMediator& operator=(const PolygonStyleMediator&) = delete;

    // The mesh made for the polygon, or -1 (no style, nothing to draw). Objects are named after `name`.
    virtual std::int32_t build(const Geojson::Polygon& polygon, const std::string& name);

protected:
    void createMaterials();
    void addBufferView(MeshData& item);
    void createAccessors();
    void createMesh();
    void resetLists(const std::string& name);

    GltfData* document;
    std::unique_ptr<PolygonStyle> style;
    std::int32_t firstMaterial = -1;
    std::vector<std::int32_t> bufferViewOf;
    std::vector<std::int32_t> countOf;
    std::vector<std::vector<std::pair<float, float>>> boundsOf;
    std::vector<std::int32_t> accessorOf;
    std::int32_t meshIndex = -1;
    std::string name;
};

// Collects every polygon of a layer and makes one mesh for all of them at `flush`: one set of materials, one
// buffer view per data item, one accessor per accessor description. Index items are rebased onto the vertex items
// their primitives read.
class PolygonStyleMediatorAggregate final : public PolygonStyleMediator {
public:
    PolygonStyleMediatorAggregate(GltfData& document, std::unique_ptr<PolygonStyle>& style);
    ~PolygonStyleMediatorAggregate() override;

    // Merges the polygon's data into the pending items; a polygon with no vertex at all is not taken.
    void add(const Geojson::Polygon& polygon);
    // The mesh of every pending polygon (its objects unnamed), or -1 when none is pending; empties the pending.
    std::int32_t flush();

    // Whether any vertex item of the list holds an element.
    static bool HasVertexData(const std::vector<MeshData>& items);

private:
    void init();
    bool merge(std::vector<MeshData>&& items);

    std::vector<MeshData> pending;
    std::map<std::int32_t, std::int32_t> vertexDataOf;
    std::int32_t pendingPolygons = 0;
};

} // namespace g2g::Style
