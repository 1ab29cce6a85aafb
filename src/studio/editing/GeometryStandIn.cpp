/*
 * Keeps one baked node per layer in step with the geometry items of the current project. An update
 * first compares a handful of project-wide counters and hashes with those of the last pass, and
 * only on a difference walks the stages and their layers. Each layer is then reduced to a
 * signature, and its node is rebuilt when that signature or the layer's own node has changed.
 * Rebuilding gathers the items into one centred set of triangles, lines and points. Layers not met
 * in the walk lose their node and their entry.
 */
#include "studio/editing/GeometryStandIn.h"

#include "studio/editing/GeometryLayerNode.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/PlanObjects.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/Stage.h"

#include "Tulm/Draw/FeatureMesh.h"
#include "Tulm/Format/ShapePartRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <unordered_set>

namespace Tulm::Studio::IntegrationUI {

namespace {

using filament::math::double3;
using filament::math::float3;

// Each step depends on the hash so far, so the same values in another order give another result;
// reordering a layer's items therefore changes its signature.
uint64_t mix(uint64_t hash, uint64_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

// The one test for what counts as present. Signature, bounds and baking all use it; if they
// differed, a layer could be baked from items its signature ignores.
bool shows(const Item* item) {
    const GeometryItem* geometry = item ? item->asGeometryItem() : nullptr;
    return geometry && !geometry->isRemoved() && geometry->shape() && !geometry->shape()->feature.vertices.empty();
}

// What the layer's renderable depends on: its colour and its present geometry items with their revisions.
uint64_t signatureOf(const Layer& layer) {
    uint64_t hash = mix(0, toRGBA8(layer.color.x, layer.color.y, layer.color.z));
    for (const Item* item : layer.items) {
        if (shows(item)) {
            const ReferenceInfo* info = item->referenceInfo();
            // The address stands for the item's identity, so swapping one item for another with
            // equal revision and vertex count is still noticed.
            hash = mix(hash, reinterpret_cast<uintptr_t>(item));
            // An item without reference info counts as revision 0; for it, only the address and
            // the vertex count can alter the signature.
            hash = mix(hash, info ? info->revision : 0u);
            hash = mix(hash, item->asGeometryItem()->shape()->feature.vertices.size());
        }
    }
    return hash;
}

// The layer's geometry relative to its centre: fills (triangulated here) and outlines in single precision.
Tulm::Format::ShapePartGeometry geometryOf(const Layer& layer) {
    Tulm::Format::ShapePartGeometry part;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // An inverted box: the first vertex replaces both corners.
    double3 low(inf), high(-inf);
    for (const Item* item : layer.items) {
        if (shows(item)) {
            for (const double3& v : item->asGeometryItem()->shape()->feature.vertices) {
                low = min(low, v);
                high = max(high, v);
            }
        }
    }
    // With no vertex the corners are still +infinity and -infinity, so the test fails and the
    // empty part is returned. Written as a negation, it also catches NaN.
    if (!(low.x <= high.x)) {
        return part;
    }
    // Subtracting the centre in double before narrowing keeps precision: x from 1000000 to 1000010
    // gives centre 1000005 and half extent 5, so the stored floats lie within -5 and 5.
    const double3 centre = (low + high) * 0.5;
    const double3 half = (high - low) * 0.5;
    part.translation = centre;
    part.box = Tulm::Node::Bounds{{0.0, 0.0, 0.0}, {half.x, half.y, half.z}};
    const uint32_t color = toRGBA8(layer.color.x, layer.color.y, layer.color.z);
    part.lineColor = color;
    part.pointColor = color;
    // Keeps the three colour bytes and sets alpha to 40 of 255, about 0.16.
    part.fillColor = (color & 0x00FFFFFFu) | (40u << 24);
    part.lineWidth = 1.0f;
    part.pointSize = 4.0f;
    // After the grid (5), which the fills would hide: they write depth in its plane.
    part.renderPriority = 6;
    for (const Item* item : layer.items) {
        if (!shows(item)) {
            continue;
        }
        const Tulm::Impl::Feature& feature = item->asGeometryItem()->shape()->feature;
        const auto local = [&centre](const double3& v) { return float3(v - centre); };
        const uint32_t kind = feature.featureType & Tulm::Impl::FeatureType::Mask;
        if (kind & Tulm::Impl::FeatureType::Polygons) {
            // Triangulation works on a copy of the feature, so the indices it makes do not end up
            // in the document's item.
            Tulm::Impl::FeatureMesh mesh;
            mesh.feature = feature;
            // When triangulation fails only the fill is missing; the outlines below are still
            // added.
            if (mesh.triangulate(0)) {
                // Items share one vertex array, so indices are shifted by what is already there:
                // after 10 earlier vertices, index 2 becomes 12.
                const auto first = uint32_t(part.triangleVertices.size());
                for (const double3& v : feature.vertices) {
                    part.triangleVertices.push_back(local(v));
                }
                for (uint32_t index : mesh.feature.indices) {
                    part.triangleIndices.push_back(first + index);
                }
            }
        }
        for (const auto& segment : feature.segments) {
            // Signs are tested before the casts, since a negative value would turn into a huge
            // size. Offset 4 with count 3 in 6 vertices reaches 7 and is skipped.
            if (segment.offset < 0 || segment.count <= 0 ||
                size_t(segment.offset) + size_t(segment.count) > feature.vertices.size()) {
                continue;
            }
            const double3* v = feature.vertices.data() + segment.offset;
            if (kind & Tulm::Impl::FeatureType::Points) {
                for (int32_t k = 0; k < segment.count; ++k) {
                    part.points.push_back(local(v[k]));
                }
                continue;
            }
            Tulm::Format::ShapePartGeometry::Polyline line;
            line.first = uint32_t(part.lineVertices.size());
            line.count = uint32_t(segment.count);
            // Polygon rings are marked closed, so the last vertex joins the first without being
            // stored twice.
            line.closed = (kind & Tulm::Impl::FeatureType::Polygons) != 0;
            for (int32_t k = 0; k < segment.count; ++k) {
                part.lineVertices.push_back(local(v[k]));
            }
            part.polylines.push_back(line);
        }
    }
    return part;
}

// Detaches the node before destroying it and nulls the caller's pointer, so a second call does
// nothing.
void drop(GeometryLayerNode*& node) {
    if (node) {
        node->setParent(nullptr);
        node->destroy();
        node = nullptr;
    }
}

} // namespace

bool GeometryStandIn::Gate::operator==(const Gate& other) const {
    return std::equal(std::begin(values), std::end(values), std::begin(other.values));
}

GeometryStandIn::~GeometryStandIn() = default;

void GeometryStandIn::clear() {
    for (auto& [layer, shown] : layers) {
        drop(shown.node);
    }
    layers.clear();
    // Without this the next update could find an equal gate and return early, leaving the emptied
    // map unfilled.
    gateSet = false;
}

void GeometryStandIn::update(Project* current) {
    if (current != project) {
        clear();
        project = current;
    }
    if (!project) {
        return;
    }
    const TypeIndex& types = project->typeIndex();
    Gate now;
    // The counter stands for the project as a whole, the hashes for changes and structure of
    // geometry items and layers. Anything that should trigger a new pass must show up in one of
    // these five values.
    now.values[0] = project->changeCounter();
    now.values[1] = types.changeHash(typeid(GeometryItem));
    now.values[2] = types.structureHash(typeid(GeometryItem));
    now.values[3] = types.changeHash(typeid(Layer));
    now.values[4] = types.structureHash(typeid(Layer));
    if (gateSet && now == gate) {
        return;
    }
    gate = now;
    gateSet = true;
    std::unordered_set<const Layer*> seen;
    for (Stage* stage : project->stages) {
        if (!stage || stage->isRemoved()) {
            continue;
        }
        for (Layer* layer : stage->layers) {
            if (layer && !layer->isRemoved() && layer->getNode()) {
                seen.insert(layer);
                // A layer met for the first time gets a default entry here; its unset `made` flag
                // forces the first build.
                show(*layer, layers[layer]);
            }
        }
    }
    for (auto it = layers.begin(); it != layers.end();) {
        if (!seen.count(it->first)) {
            drop(it->second.node);
            // Erasing hands back the next valid iterator; advancing the erased one would be
            // undefined.
            it = layers.erase(it);
        } else {
            ++it;
        }
    }
}

void GeometryStandIn::show(Layer& layer, Shown& shown) {
    const uint64_t signature = signatureOf(layer);
    // The parent test covers a layer whose own node was replaced while its geometry stayed equal:
    // the drawing must then be made again under the new node. An entry without a drawing passes on
    // its signature alone.
    if (shown.made && signature == shown.signature && (!shown.node || shown.node->getParent() == layer.getNode())) {
        return;
    }
    drop(shown.node);
    // Stored before the test for emptiness, so a layer with nothing to show is not gathered again
    // until its signature changes.
    shown.signature = signature;
    shown.made = true;
    Tulm::Format::ShapePartGeometry geometry = geometryOf(layer);
    if (geometry.empty()) {
        return;
    }
    shown.node = GeometryLayerNode::create(layer.getNode()->getContext(), geometry);
    shown.node->setParent(layer.getNode());
    ++built;
}

// A lookup with find adds no entry, and a known layer without geometry also answers null.
const GeometryLayerNode* GeometryStandIn::nodeOf(const Layer* layer) const {
    auto it = layers.find(layer);
    return it == layers.end() ? nullptr : it->second.node;
}

} // namespace Tulm::Studio::IntegrationUI
