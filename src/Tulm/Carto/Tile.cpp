/*
 * Turns a quadtree key into a box on the ground and carries that cell through its loading states
 * to a textured quad in Filament. setKey computes the box that updateVisibility tests and place
 * positions, while queue, finish and reset move the state bits in flags and raise generation. make
 * has to succeed before attach or place, since both return without effect until MADE is set.
 * attach clears placed, because a newly bound cell needs its transform written again.
 */
#include "Tulm/Carto/Tile.h"

#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/TextureFunctions.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

// Filament draws lower priorities first within a pass, from 0 to 7 with 4 as the default, so tiles
// come before renderables left at the default.
constexpr uint32_t kPriority = 3;

// (longitude, latitude) in degrees to web-mercator metres, with the plane's scales.
double2 mercator(const double2& lonLat) {
    // Longitude 180 gives WorldX and latitude of about 85.05 gives WorldY. Latitude -90 would take
    // the logarithm of zero, but latitudeOfRow stays within about 85.05 degrees for rows inside
    // the grid.
    return {lonLat.x * TilemapSourceData::WorldX / 180.0,
            std::log(std::tan((lonLat.y + 90.0) * M_PI / 360.0)) * (180.0 / M_PI) * TilemapSourceData::WorldY / 180.0};
}

// Inverse mercator of a row's north edge, where row * t runs from 0 in the north to 1 in the
// south. Row 1 at level 1 (t = 0.5) gives exp(0) = 1, atan = pi/4 and so latitude 0, the equator.
double latitudeOfRow(double row, double t) {
    return 90.0 - (360.0 / M_PI) * std::atan(std::exp(-(0.5 - row * t) * 2.0 * M_PI));
}

filament::TextureSampler tileSampler() {
    // Clamping keeps linear filtering at a tile's border from blending in texels of the opposite
    // edge, which would show as seams between neighbours.
    filament::TextureSampler sampler(filament::TextureSampler::MinFilter::LINEAR_MIPMAP_LINEAR,
                                     filament::TextureSampler::MagFilter::LINEAR,
                                     filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
    sampler.setAnisotropy(4.0f);
    return sampler;
}

} // namespace

Tile::Tile(Context* context, TileTree* tree) : context(context), tree(tree), drawable(context) {
    // The quad's indices are the context's, shared by every tile.
    drawable.mask = RenderableBundle::OWNS_ALL & ~RenderableBundle::INDEX_BUFFER;
    drawable.indexBuffer = context ? context->quadIndexBuffer : nullptr;
}

Tile::~Tile() = default;

bool Tile::setKey(const std::string& key) {
    if (key.size() > size_t(MaxLevel)) {
        return false;
    }
    int32_t cx = 0, cy = 0;
    const int32_t depth = int32_t(key.size());
    // The first digit carries the highest bit: bit 0 of a digit goes to the column, bit 1 to the
    // row. Key "213" starts with mask 4 and adds 4 to the row, then 2 to the column, then 1 to
    // both, giving x = 3, y = 5, level 3. At level 30 the mask is 1 << 29, so the sums still fit
    // in 32 bits.
    int32_t mask = depth > 0 ? 1 << (depth - 1) : 0;
    for (const char digit : key) {
        if (digit < '0' || digit > '3') {
            return false;
        }
        const int d = digit - '0';
        cx += (d & 1) ? mask : 0;
        cy += d >= 2 ? mask : 0;
        mask >>= 1;
    }
    // Members are written only after every digit has passed, so a rejected key leaves the earlier
    // cell intact.
    x = cx;
    y = cy;
    level = depth;

    const double t = std::ldexp(1.0, -level);
    const double west = (x * t - 0.5) * 360.0;
    const double east = ((x + 1) * t - 0.5) * 360.0;
    const double north = latitudeOfRow(y, t);
    const double south = latitudeOfRow(y + 1, t);
    double2 points[4] = {{west, south}, {east, south}, {west, north}, {east, north}};
    const TilemapSourceData* source = tree ? tree->getSource() : nullptr;
    for (double2& p : points) {
        // A source's own conversion replaces mercator and rewrites the pair in place; its second
        // value is then taken as northing.
        if (source && source->toScene) {
            double lonLat[2] = {p.x, p.y};
            source->toScene(lonLat, source->toSceneContext);
            p = {lonLat[0], lonLat[1]};
        } else {
            p = mercator(p);
        }
    }
    const double xMin = std::min(points[SOUTH_WEST].x, points[NORTH_WEST].x);
    const double xMax = std::max(points[SOUTH_EAST].x, points[NORTH_EAST].x);
    // North is negative z, so the northern edge gives the minimum. Northings 10 and 4 become z
    // from -10 to -4, with centre -7 and half extent 3.
    const double zMin = -std::max(points[NORTH_WEST].y, points[NORTH_EAST].y);
    const double zMax = -std::min(points[SOUTH_WEST].y, points[SOUTH_EAST].y);
    bool finite = true;
    for (const double v : {xMin, xMax, zMin, zMax}) {
        finite = finite && std::isfinite(v);
    }
    if (finite) {
        centre = double3((xMin + xMax) / 2.0, 0.0, (zMin + zMax) / 2.0);
        halfExtents = double3((xMax - xMin) / 2.0, HalfHeight, (zMax - zMin) / 2.0);
        for (int k = 0; k < 4; ++k) {
            corners[k] = double3(points[k].x - centre.x, 0.0, -points[k].y - centre.z);
        }
    } else {
        // A corner the conversion could not place: a cell with no box, never visible.
        centre = double3(0.0);
        // All-zero extents are the mark updateVisibility looks for. A cell that could be placed
        // never matches it, because its y extent is HalfHeight, which is not zero.
        halfExtents = double3(0.0);
        std::fill(std::begin(corners), std::end(corners), double3(0.0));
    }
    // Only the state bits change, so a pooled tile that already has its engine objects keeps MADE.
    setState(PLACED);
    return true;
}

void Tile::updateVisibility(const TileTree::Footprint& footprint) {
    const double3& camera = footprint.cameraPosition();
    const double dx = centre.x - camera.x, dz = centre.z - camera.z;
    // Left squared, which is enough for ordering by distance: offsets of 3 and 4 give 25.
    distance = dx * dx + dz * dz;
    visible = !(halfExtents.x == 0.0 && halfExtents.y == 0.0 && halfExtents.z == 0.0) &&
              footprint.isVisible(centre, halfExtents);
}

bool Tile::queue() {
    if (state() != PLACED) {
        return false;
    }
    setState(QUEUED);
    ++generation;
    return true;
}

void Tile::finish() {
    if (state() != LOADING || !(flags & LOADED)) {
        return;
    }
    // Attached before the state becomes READY. A failed image also needs LOADED to get here;
    // FAILED is left set so that a later attach picks the placeholder again.
    attach();
    setState(READY);
    flags &= ~LOADED;
    ++generation;
}

void Tile::reset() {
    x = y = level = 0;
    // Drops LOADED and FAILED with the old state, so the next cell does not inherit them. The box
    // keeps its old values until the next setKey.
    flags = (flags & MADE) | FREE;
    visible = false;
    placed = false;
    ++generation;
}

bool Tile::make() {
    if (flags & MADE) {
        return true;
    }
    // Looked up before anything is created, so a failure leaves nothing to release and a later
    // call can try again.
    filament::Material* material = context ? context->findMaterial("::unlit") : nullptr;
    if (!material) {
        Logger::warn("Tile::make() -> no material : {}", "::unlit");
        return false;
    }
    filament::Engine& engine = *context->getEngine();
    const TilemapSourceData* source = tree ? tree->getSource() : nullptr;
    // The side is fixed by the first successful call, since later calls return early on MADE.
    const uint32_t side = uint32_t(source ? source->tileSize : 512);
    drawable.entity = utils::EntityManager::get().create();
    context->getTransformManager()->create(drawable.entity);
    drawable.texture = createTexture2D(context, side, side, 3, 1, true);
    filament::MaterialInstance* instance = MaterialParams::create(material, "tile");
    // Tiles are hidden by nearer geometry but leave no depth themselves, so overlapping tiles do
    // not reject each other.
    MaterialParams::setDepthWrite(instance, false);
    MaterialParams::setDepthCulling(instance, true);
    MaterialParams::setCullingMode(instance, filament::backend::CullingMode::NONE);
    MaterialParams::set(instance, "tint", float4(1.0f));
    drawable.materialInstance = instance;
    // Each vertex takes 20 bytes: three position floats at offset 0 and two UV floats at offset
    // 12. Whatever fills the four vertices has to write 80 bytes in this layout.
    drawable.vertexBuffer =
        filament::VertexBuffer::Builder()
            .vertexCount(4)
            .bufferCount(1)
            .attribute(filament::VertexAttribute::POSITION, 0, filament::VertexBuffer::AttributeType::FLOAT3, 0, 20)
            .attribute(filament::VertexAttribute::UV0, 0, filament::VertexBuffer::AttributeType::FLOAT2, 12, 20)
            .build(engine);
    flags |= MADE;
    return true;
}

void Tile::attach() {
    if (!(flags & MADE) || !drawable.materialInstance) {
        return;
    }
    filament::MaterialInstance* instance = drawable.materialInstance;
    const filament::Texture* image = (flags & FAILED) ? context->normalTexture : drawable.texture;
    MaterialParams::set(instance, "baseColor", image, tileSampler());
    applyOpacity(tree ? tree->opacity() : 1.0f);
    filament::RenderableManager& renderables = context->getEngine()->getRenderableManager();
    // A reused entity keeps its renderable and only gets its material and geometry set again; its
    // bounding box stays that of the first cell.
    if (renderables.hasComponent(drawable.entity)) {
        const auto at = renderables.getInstance(drawable.entity);
        renderables.setMaterialInstanceAt(at, 0, instance);
        renderables.setGeometryAt(at, 0, filament::RenderableManager::PrimitiveType::TRIANGLES, drawable.vertexBuffer,
                                  drawable.indexBuffer, 0, 6);
    } else {
        // The floor keeps a tiny or empty cell from giving a box of zero size.
        const float3 half(float(std::max(halfExtents.x, 1e-4)), 1e-4f, float(std::max(halfExtents.z, 1e-4)));
        filament::RenderableManager::Builder(1)
            .boundingBox(filament::Box{float3(0.0f), half})
            .material(0, instance)
            .geometry(0, filament::RenderableManager::PrimitiveType::TRIANGLES, drawable.vertexBuffer,
                      drawable.indexBuffer, 0, 6)
            .culling(false)
            .castShadows(false)
            .receiveShadows(false)
            .priority(kPriority)
            .build(*context->getEngine(), drawable.entity);
    }
    placed = false;
}

void Tile::applyOpacity(float opacity) {
    if (drawable.materialInstance) {
        MaterialParams::set(drawable.materialInstance, "opacity", opacity);
    }
}

void Tile::place(const mat4& world, const double3& origin) {
    if (!(flags & MADE)) {
        return;
    }
    mat4 m = world * mat4::translation(centre);
    // Subtracted in double precision, before the cast to float. Near 10,000,000 a float steps by
    // whole units, so x = 10,000,000.25 with origin 10,000,000 keeps its 0.25 only in this order.
    m[3].xyz -= origin;
    filament::TransformManager& transforms = *context->getTransformManager();
    transforms.setTransform(transforms.getInstance(drawable.entity), mat4f(m));
    placed = true;
}

} // namespace Tulm
