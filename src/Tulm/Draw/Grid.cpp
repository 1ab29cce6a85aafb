/*
 * Draws a procedural grid from a single four-vertex quad. Construction gets the material, makes an
 * instance of it and attaches a renderable to the node's entity; after that the setters only store
 * a value and raise a bit in `dirtyFlags`. Those values reach the material when `accept` runs in a
 * scene visit. The bits all start raised, so the first visit that finds a material instance sends
 * the full set.
 */
#include "Tulm/Draw/Grid.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/detail/BuiltInMaterial.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <filament/Color.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>

#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

// These start values equal the field initialisers of the class, so keep the two in step.
// `float4(0.3f)` fills all four components: premultiplied, 0.3 colour over 0.3 alpha is white at
// 30 percent opacity, while a fill of zeros is fully transparent.
void gridDefaults(filament::Material* m) {
    filament::MaterialInstance* defaults = m->getDefaultInstance();
    defaults->setParameter("orientation", int32_t(0));
    defaults->setParameter("lineColor", filament::RgbaType::PREMULTIPLIED_sRGB, filament::math::float4(0.3f));
    defaults->setParameter("fillColor", filament::RgbaType::PREMULTIPLIED_sRGB, filament::math::float4(0.0f));
    defaults->setParameter("useViewDomain", false);
    defaults->setParameter("useAxisColor", true);
    defaults->setParameter("cellSize", 0.0f);
    defaults->setParameter("elevation", 0.0f);
    defaults->setParameter("precomputeDistance", 0.0f);
    defaults->setParameter("unitWorldOffset", float3(0.0f));
}

// The arrays need static storage: the buffer descriptors below only point at them, and the engine
// reads them later on its own thread. The two triangles share the diagonal 1-2 and wind the same
// way.
const float3 kCorners[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};

} // namespace

Grid::Grid(Context* context) : Node(context), bundle(context), entity(getEntity()) {
    // The node keeps its entity; the bundle owns the buffers and the instance.
    bundle.mask &= ~RenderableBundle::ENTITIES;
    // Without a material the bundle has no instance; `createQuad` then stops after the buffers and
    // `accept` sends nothing, so the node exists but draws nothing.
    if (filament::Material* material = detail::builtInMaterial(context, "::grid", "materials/grid.filamat",
                                                                    "Grid::Grid()", gridDefaults)) {
        bundle.materialInstance = MaterialParams::create(material, "grid");
    }
    createQuad(context, bundle, entity);
}

Grid* Grid::create(Context* context, uint8_t orientation, float cellSize) {
    Grid* grid = new Grid(context);
    grid->setOrientation(orientation);
    grid->setCellSize(cellSize);
    return grid;
}

Grid::~Grid() {
    filament::Engine& engine = *context->getEngine();
    // The renderable goes before the buffers and instance it draws with.
    engine.getRenderableManager().destroy(entity);
    bundle.release(bundle.mask);
    distanceProvider = nullptr;
}

void Grid::createQuad(Context* context, RenderableBundle& bundle, utils::Entity entity) {
    filament::Engine& engine = *context->getEngine();
    bundle.release(RenderableBundle::VERTEX_BUFFER | RenderableBundle::INDEX_BUFFER);
    bundle.vertexBuffer = filament::VertexBuffer::Builder()
                              .bufferCount(1)
                              .vertexCount(4)
                              .attribute(filament::VertexAttribute::POSITION, 0,
                                         filament::VertexBuffer::AttributeType::FLOAT3, 0, 12)
                              .build(engine);
    bundle.vertexBuffer->setBufferAt(engine, 0, filament::VertexBuffer::BufferDescriptor(kCorners, sizeof(kCorners)));
    bundle.indexBuffer = filament::IndexBuffer::Builder()
                             .indexCount(6)
                             .bufferType(filament::IndexBuffer::IndexType::USHORT)
                             .build(engine);
    bundle.indexBuffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(kIndices, sizeof(kIndices)));
    if (!bundle.materialInstance) {
        return;
    }
    filament::RenderableManager& renderables = engine.getRenderableManager();
    using Primitive = filament::RenderableManager::PrimitiveType;
    // An entity that already has a renderable keeps it and is only pointed at the new buffers and
    // instance.
    if (renderables.hasComponent(entity)) {
        const auto instance = renderables.getInstance(entity);
        renderables.setGeometryAt(instance, 0, Primitive::TRIANGLES, bundle.vertexBuffer, bundle.indexBuffer, 0, 6);
        renderables.setMaterialInstanceAt(instance, 0, bundle.materialInstance);
        return;
    }
    // The box is a centre and a half extent, so it spans -1 to 1 on each axis. The shader places
    // the quad elsewhere, so the box says nothing about visibility and frustum culling has to be
    // off. Priority 5 draws one step after the renderer's default of 4.
    filament::RenderableManager::Builder(1)
        .boundingBox({{0, 0, 0}, {1, 1, 1}})
        .material(0, bundle.materialInstance)
        .geometry(0, Primitive::TRIANGLES, bundle.vertexBuffer, bundle.indexBuffer, 0, 6)
        .priority(5)
        .culling(false)
        .castShadows(false)
        .receiveShadows(false)
        .build(engine, entity);
}

const utils::Entity* Grid::renderables() const {
    return &entity;
}

// Like the setters below, it raises its bit only on a real change, so repeating a value costs no
// material update.
void Grid::setOrientation(uint8_t value) {
    if (value != orientation) {
        orientation = value;
        dirtyFlags |= ORIENTATION;
    }
}

void Grid::setCellSize(float value) {
    if (value != cellSize) {
        cellSize = value;
        dirtyFlags |= CELL_SIZE;
    }
}

void Grid::setElevation(float value) {
    if (value != elevation) {
        elevation = value;
        dirtyFlags |= ELEVATION;
    }
}

void Grid::setLineColor(const float4& value) {
    if (value != lineColor) {
        lineColor = value;
        dirtyFlags |= LINE_COLOR;
    }
}

void Grid::setFillColor(const float4& value) {
    if (value != fillColor) {
        fillColor = value;
        dirtyFlags |= FILL_COLOR;
    }
}

void Grid::setUseAxisColor(bool value) {
    if (value != useAxisColor) {
        useAxisColor = value;
        dirtyFlags |= USE_AXIS_COLOR;
    }
}

void Grid::setUseViewDomain(bool value) {
    if (value != useViewDomain) {
        useViewDomain = value;
        dirtyFlags |= USE_VIEW_DOMAIN;
    }
}

// No dirty bit is needed, because `accept` asks the provider afresh. An empty function stops the
// asking, and the material keeps the last distance it was given.
void Grid::setDistanceProvider(std::function<float()> provider) {
    distanceProvider = std::move(provider);
}

// The remainder is taken in double and narrowed afterwards, which keeps its precision. With cells
// of 2.5 the range is 25: a camera at x = 107 gives 7, and the 100 dropped is 40 whole cells, so
// the lines do not shift. At -107 the result is -7.
float3 Grid::worldOffset(const double3& camera, float size) {
    const double d = size > 0.0f ? 10.0 * double(size) : 1000.0;
    return float3(std::fmod(camera.x, d), std::fmod(camera.y, d), std::fmod(camera.z, d));
}

void Grid::accept(SceneVisitor& visitor, float dt) {
    Node::accept(visitor, dt);
    filament::MaterialInstance* mi = bundle.materialInstance;
    // The flags stay raised here, so no pending change is lost.
    if (!mi) {
        return;
    }
    using filament::RgbaType;
    if (dirtyFlags & ALL) {
        if (dirtyFlags & ORIENTATION) {
            MaterialParams::set(mi, "orientation", int32_t(orientation));
        }
        if (dirtyFlags & CELL_SIZE) {
            MaterialParams::set(mi, "cellSize", cellSize);
        }
        if (dirtyFlags & ELEVATION) {
            MaterialParams::set(mi, "elevation", elevation);
        }
        if (dirtyFlags & FILL_COLOR) {
            MaterialParams::set(mi, "fillColor", RgbaType::PREMULTIPLIED_sRGB, fillColor);
        }
        if (dirtyFlags & LINE_COLOR) {
            MaterialParams::set(mi, "lineColor", RgbaType::PREMULTIPLIED_sRGB, lineColor);
        }
        if (dirtyFlags & USE_VIEW_DOMAIN) {
            MaterialParams::set(mi, "useViewDomain", useViewDomain);
        }
        if (dirtyFlags & USE_AXIS_COLOR) {
            MaterialParams::set(mi, "useAxisColor", useAxisColor);
        }
        dirtyFlags &= ~ALL;
    }
    MaterialParams::set(mi, "unitWorldOffset", worldOffset(visitor.snapshot().matrices.cameraPosition, cellSize));
    if (useViewDomain && distanceProvider) {
        MaterialParams::set(mi, "precomputeDistance", distanceProvider());
    }
}

} // namespace Tulm
