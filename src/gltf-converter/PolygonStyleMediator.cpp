/*
 * Writes a style's descriptions into the glTF document as materials, buffer views, accessors and a
 * mesh. The steps must run in that order, because each looks up document indices recorded by the
 * ones before it, in lists kept parallel to the style's own lists. The base mediator makes one
 * mesh per polygon in build. The aggregate instead gathers the data of many polygons with add,
 * shifting their indices so they can share one set of buffers, and writes a single mesh when flush
 * is called.
 */
#include "gltf-converter/PolygonStyleMediator.h"

#include "gltf-converter/Accessor.h"
#include "gltf-converter/GltfData.h"
#include "gltf-converter/GltfModifier.h"
#include "gltf-converter/JsonValues.h"
#include "gltf-converter/Material.h"
#include "gltf-converter/MaterialPbrMetallicRoughness.h"
#include "gltf-converter/Mesh.h"
#include "gltf-converter/MeshAttributes.h"
#include "gltf-converter/MeshPrimitive.h"
#include "gltf-converter/MessageLog.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace g2g::Style {

// Takes the style out of the caller's pointer, which is null afterwards. The document is kept by
// address and must outlive the mediator.
PolygonStyleMediator::PolygonStyleMediator(GltfData& document, std::unique_ptr<PolygonStyle>& style)
    : document(&document), style(std::move(style)) {}

PolygonStyleMediator::~PolygonStyleMediator() = default;

// Returns the new mesh's index, or -1 when there is no style or no primitive could be made.
std::int32_t PolygonStyleMediator::build(const Geojson::Polygon& polygon, const std::string& name) {
    if (!style) {
        return -1;
    }
    resetLists(name);
    // Materials are made once and reused by later calls, so they carry the name given to the call
    // that made them.
    if (firstMaterial < 0) {
        createMaterials();
    }
    for (MeshData& item : style->meshData(polygon)) {
        addBufferView(item);
    }
    createAccessors();
    createMesh();
    return meshIndex;
}

// Clears what belongs to a single mesh; firstMaterial is kept, since build reuses the materials.
void PolygonStyleMediator::resetLists(const std::string& text) {
    meshIndex = -1;
    bufferViewOf.clear();
    accessorOf.clear();
    countOf.clear();
    boundsOf.clear();
    name = text;
}

void PolygonStyleMediator::createMaterials() {
    GltfModifier modifier(*document);
    // Read before anything is appended, so it is the index of the style's first material; the
    // others follow in list order.
    firstMaterial = modifier.getMaterialCount();
    for (const MaterialSpec& entry : style->materials()) {
        const std::vector<float> colour(entry.baseColor.begin(), entry.baseColor.end());
        GltfComponent::Material material =
            GltfComponent::Material::MaterialBuilder()
                .setPbrMetallicRoughness(
                    GltfComponent::MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder()
                        .setBaseColorFactor(colour)
                        .setMetallicFactor(entry.metallic)
                        .setRoughnessFactor(entry.roughness)
                        .build(true))
                .setAlphaMode(0)
                .setDoubleSided(entry.doubleSided)
                .build(true);
        if (entry.extensions) {
            material.json().setMember("extensions", *entry.extensions);
        }
        if (!name.empty()) {
            material.json().setMember("name", name + "_material");
        }
        modifier.Append(material, true);
    }
}

void PolygonStyleMediator::addBufferView(MeshData& item) {
    GltfModifier modifier(*document);
    // The count before appending is the index the new view will get.
    const std::int32_t view = item.count != 0 ? modifier.getBufferViewCount() : -1;
    // An empty item is recorded too, with -1, so that a data number from the style still finds its
    // own entry in these lists.
    bufferViewOf.push_back(view);
    countOf.push_back(item.count);
    // This empties the item's bounds; a caller that needs their number afterwards must save it
    // first, as flush does.
    boundsOf.push_back(std::move(item.bounds));
    if (view == -1) {
        return;
    }
    GltfComponent::BufferView block = modifier.append(item.bytes.data(), item.count * item.elementSize);
    block.json().setTarget(item.target).setMember("name", name + "_material");
    // glTF allows a stride only on views of vertex attributes, so index views go without one.
    if (item.target == MeshData::VertexTarget) {
        block.json().setByteStride(item.elementSize);
    }
    modifier.Append(block, true);
}

void PolygonStyleMediator::createAccessors() {
    GltfModifier modifier(*document);
    for (const AccessorSpec& entry : style->accessorSpecs()) {
        const std::int32_t view = bufferViewOf[static_cast<std::size_t>(entry.data)];
        if (view == -1) {
            // Keeps later accessors at the positions the primitives refer to.
            accessorOf.push_back(-1);
            continue;
        }
        accessorOf.push_back(modifier.getAccessorCount());
        GltfComponent::Accessor::AccessorBuilder builder;
        builder.setBufferView(view)
            .setComponentType(entry.componentType)
            .setCount(countOf[static_cast<std::size_t>(entry.data)])
            .setType(entry.type)
            .setByteOffset(0)
            .setNormalized(entry.normalized);
        const auto& bounds = boundsOf[static_cast<std::size_t>(entry.data)];
        // An empty range means no bounds are written. Otherwise at() throws if the item has fewer
        // pairs than the range asks for.
        if (entry.boundsBegin < entry.boundsEnd) {
            std::vector<float> min;
            std::vector<float> max;
            for (std::int32_t k = entry.boundsBegin; k < entry.boundsEnd; ++k) {
                min.push_back(bounds.at(static_cast<std::size_t>(k)).first);
                max.push_back(bounds.at(static_cast<std::size_t>(k)).second);
            }
            builder.setMin(min).setMax(max);
        }
        GltfComponent::Accessor accessor = builder.build(true);
        accessor.json().setMember("name", name + "_accessor");
        modifier.Append(accessor, true);
    }
}

void PolygonStyleMediator::createMesh() {
    GltfModifier modifier(*document);
    std::vector<GltfComponent::MeshPrimitive> primitives;
    for (const PrimitiveSpec& p : style->primitiveSpecs()) {
        const std::int32_t position = accessorOf[static_cast<std::size_t>(p.position)];
        const std::int32_t indices = accessorOf[static_cast<std::size_t>(p.indices)];
        const std::int32_t colour = p.color != -1 ? accessorOf[static_cast<std::size_t>(p.color)] : -1;
        // A primitive whose style asks for colours is dropped whole when they are missing, rather
        // than drawn without its shading.
        if (position == -1 || indices == -1 || (p.color != -1 && colour == -1)) {
            continue;
        }
        GltfComponent::MeshAttributes::MeshAttributesBuilder attributes;
        attributes.setPosition(position);
        if (p.color != -1) {
            attributes.setColor(0, colour);
        }
        // Material numbers in the style count from 0, so they are moved up by firstMaterial: if
        // the style's materials start at 5, its material 2 is number 7 in the document.
        primitives.push_back(GltfComponent::MeshPrimitive::MeshPrimitiveBuilder()
                                 .setAttributes(attributes.build(true))
                                 .setMode(p.mode)
                                 .setIndices(indices)
                                 .setMaterial(firstMaterial + p.material)
                                 .build(true));
    }
    // Leaves meshIndex at the -1 set by resetLists, so no mesh without primitives is written.
    if (primitives.empty()) {
        return;
    }
    meshIndex = modifier.getMeshCount();
    GltfComponent::Mesh mesh = GltfComponent::Mesh::MeshBuilder().setPrimitives(std::move(primitives)).build(true);
    mesh.json().setMember("name", name + "_mesh");
    modifier.Append(mesh, true);
}

PolygonStyleMediatorAggregate::PolygonStyleMediatorAggregate(GltfData& document, std::unique_ptr<PolygonStyle>& style)
    : PolygonStyleMediator(document, style) {
    // The base constructor has already emptied the parameter; init reads the style from the
    // member.
    init();
}

// Pending polygons are not written here, only reported, so flush must be called before the
// aggregate goes away.
PolygonStyleMediatorAggregate::~PolygonStyleMediatorAggregate() {
    if (pendingPolygons > 0) {
        MessageLog::Notice("@~PolygonStyleMediatorAggregate(): destroyed with some polygons not flushed. ");
    }
}

// Records, for each index item a primitive uses, the vertex item its indices point into; merge
// needs this to shift them. For the wall this gives 3 to 0, 4 to 1, and both 5 and 6 to 2.
void PolygonStyleMediatorAggregate::init() {
    if (!style) {
        return;
    }
    const std::vector<AccessorSpec> accessors = style->accessorSpecs();
    for (const PrimitiveSpec& p : style->primitiveSpecs()) {
        const std::int32_t indexData = accessors.at(static_cast<std::size_t>(p.indices)).data;
        const std::int32_t vertexData = accessors.at(static_cast<std::size_t>(p.position)).data;
        // The map holds one vertex item per index item. If two primitives shared indices over
        // different vertices, the later entry would replace the earlier one.
        if (vertexDataOf.count(indexData) != 0) {
            MessageLog::Debug("@PolygonStyleMediatorAggregate::init(): Potential Danger, Shared IndexBuffer");
        }
        vertexDataOf[indexData] = vertexData;
    }
}

void PolygonStyleMediatorAggregate::add(const Geojson::Polygon& polygon) {
    if (!style) {
        return;
    }
    if (merge(style->meshData(polygon))) {
        ++pendingPolygons;
    }
}

// True if at least one vertex item has content, so a wall with an empty floor but a raised band
// still counts.
bool PolygonStyleMediatorAggregate::HasVertexData(const std::vector<MeshData>& items) {
    std::int64_t vertices = 0;
    for (const MeshData& item : items) {
        if (item.target == MeshData::VertexTarget) {
            vertices += item.count;
        }
    }
    return vertices != 0;
}

// Returns false, leaving the pending data as it was, for a polygon that gave no vertices; add then
// does not count it.
bool PolygonStyleMediatorAggregate::merge(std::vector<MeshData>&& items) {
    if (!HasVertexData(items)) {
        return false;
    }
    // The first polygon is taken over whole, as its indices already count from 0.
    if (pendingPolygons == 0) {
        pending = std::move(items);
        return true;
    }
    // Counts are saved before the loop because it changes them as it goes. With 4 pending vertices
    // and 3 new ones, the vertex item's count is already 7 when its index item is reached, but the
    // shift must be 4.
    std::vector<std::int32_t> base(pending.size());
    for (std::size_t k = 0; k < pending.size(); ++k) {
        base[k] = pending[k].count;
    }
    for (std::size_t i = 0; i < items.size() && i < pending.size(); ++i) {
        MeshData& into = pending[i];
        const MeshData& item = items[i];
        into.count += item.count;
        if (into.target == MeshData::VertexTarget) {
            into.bytes.insert(into.bytes.end(), item.bytes.begin(), item.bytes.end());
        } else {
            // New vertices were placed after the pending ones, so with a shift of 4 the new
            // polygon's index 2 becomes 6.
            const auto offset =
                static_cast<std::uint32_t>(base.at(static_cast<std::size_t>(vertexDataOf[std::int32_t(i)])));
            const std::size_t at = into.bytes.size();
            into.bytes.resize(at + item.bytes.size());
            // Indices are 32-bit values in a byte buffer; memcpy reads and writes them without
            // relying on alignment.
            for (std::size_t b = 0; b + 4 <= item.bytes.size(); b += 4) {
                std::uint32_t index;
                std::memcpy(&index, item.bytes.data() + b, 4);
                index += offset;
                std::memcpy(into.bytes.data() + at + b, &index, 4);
            }
        }
        // Widens the pending bounds to cover the new polygon as well.
        for (std::size_t c = 0; c < into.bounds.size() && c < item.bounds.size(); ++c) {
            into.bounds[c].first = std::min(into.bounds[c].first, item.bounds[c].first);
            into.bounds[c].second = std::max(into.bounds[c].second, item.bounds[c].second);
        }
    }
    return true;
}

// Writes the gathered polygons as one mesh and returns its index, or -1 when nothing is pending.
// Each flush that has data appends its own set of materials and points firstMaterial at it.
std::int32_t PolygonStyleMediatorAggregate::flush() {
    if (pendingPolygons == 0) {
        return -1;
    }
    resetLists("");
    createMaterials();
    std::vector<std::size_t> pairs;
    for (MeshData& item : pending) {
        // Saved now because addBufferView moves the bounds out of the item.
        pairs.push_back(item.bounds.size());
        addBufferView(item);
    }
    createAccessors();
    createMesh();
    const std::int32_t result = meshIndex;
    for (std::size_t k = 0; k < pending.size(); ++k) {
        pending[k].bytes.clear();
        pending[k].count = 0;
        // An inverted range, which the first real value replaces on both sides.
        pending[k].bounds.assign(pairs[k], {FLT_MAX, -FLT_MAX});
    }
    // With the count back at zero, the next polygon replaces the pending items instead of being
    // joined to them.
    pendingPolygons = 0;
    return result;
}

} // namespace g2g::Style
