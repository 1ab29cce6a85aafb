#include "Tulm/Format/ShapePartRenderer.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Resource/MaterialParams.h"

#include <algorithm>

namespace Tulm::Format {

using filament::math::float4;

ShapePartModel::ShapePartModel(Context& context) : asset(&context) {
    // The node owns the part's entity and destroys its components before the asset goes.
    asset.mask = ModelAsset::VERTEX_BUFFERS | ModelAsset::INDEX_BUFFERS | ModelAsset::MATERIAL_INSTANCES;
}

void ShapePartModel::setStyle(const float4& rgba) {
    for (filament::MaterialInstance* mi : asset.materialInstances) {
        MaterialParams::set(mi, "color", float4(rgba.r, rgba.g, rgba.b, 1.0f));
        MaterialParams::set(mi, "opacity", rgba.a);
    }
}

std::unique_ptr<ShapePartRenderable> ShapePartRenderer::build(Context& context, utils::Entity entity,
                                                              const ShapePartGeometry& part) {
    if (part.empty()) {
        return nullptr;
    }
    DrawList* list = DrawList::create(&context);
    list->pushStyleFloat(DrawListStyle::POINT_SIZE, part.pointSize);
    list->pushStyleInt(DrawListStyle::POINT_SHAPE, part.pointStyle);
    list->pushStyleColor(DrawListStyle::POINT_COLOR, part.pointColor);
    list->pushStyleFloat(DrawListStyle::LINE_WIDTH, part.lineWidth);
    list->pushStyleColor(DrawListStyle::LINE_COLOR, part.lineColor);
    if (part.triangleIndices.size() >= 3) {
        list->pushStyleColor(DrawListStyle::FILL_COLOR, part.fillColor);
        list->addTriangles(part.triangleVertices.data(), part.triangleVertices.size(), part.triangleIndices.data(),
                           part.triangleIndices.size());
    }
    if (!part.points.empty()) {
        list->addPoints(part.points.data(), part.points.size());
    }
    for (const ShapePartGeometry::Polyline& polyline : part.polylines) {
        if (size_t(polyline.first) + polyline.count <= part.lineVertices.size()) {
            list->addPolyline(part.lineVertices.data() + polyline.first, polyline.count, polyline.closed);
        }
    }

    DrawList::BakeTarget target;
    double bounds[6] = {part.box.center[0],     part.box.center[1],     part.box.center[2],
                        part.box.halfExtent[0], part.box.halfExtent[1], part.box.halfExtent[2]};
    // A part of one point (or of points in one place) has an empty box, which the renderer refuses while culling.
    if (float(bounds[3]) == 0.0f && float(bounds[4]) == 0.0f && float(bounds[5]) == 0.0f) {
        bounds[3] = bounds[4] = bounds[5] = 1e-3;
    }
    DrawList::BuildOptions options;
    options.bounds = bounds;
    options.priority = part.renderPriority;
    options.culling = part.culling ? 1 : 0;
    options.bakeTarget = &target;
    try {
        list->buildRenderable(entity, options);
    } catch (...) {
        // Filament reports a broken precondition by throwing: the part stays without a renderable, and what was
        // made before the refusal goes to the model below, which destroys it.
        Logger::warn("ShapePartRenderer::build() -> renderable not built : {}", "refused by the renderer");
    }
    // The renderer objects now belong to the part's model; the list goes with its own instances only.
    list->detachBuffers();
    list->clear();
    context.destroy(list);

    auto model = std::make_unique<ShapePartModel>(context);
    model->asset.renderables.push_back(entity);
    model->asset.vertexBuffers = std::move(target.vertexBuffers);
    model->asset.indexBuffers = std::move(target.indexBuffers);
    model->asset.materialInstances = std::move(target.instances);
    std::copy(bounds, bounds + 6, model->asset.bounds);
    return model;
}

} // namespace Tulm::Format
