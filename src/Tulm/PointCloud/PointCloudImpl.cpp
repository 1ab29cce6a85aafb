/*
 * Supplies the defaults that the cloud implementations inherit: loading fails, cloning gives null
 * and nothing is drawn. It also holds what they share, namely the sprite material, the failure
 * text and a checksum over the node's parameters.
 */
#include "Tulm/PointCloud/PointCloudImpl.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/PointCloud.h"

#include "EmbeddedResources.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

namespace Tulm {

namespace {

constexpr const char* MATERIAL_NAME = "point_cloud::point_sprite";
constexpr const char* MATERIAL_PACKAGE = "materials/point_sprite.filamat";

} // namespace

// These point into the node itself, so parameter changes are seen without being passed on, and the
// node must outlive this object.
PointCloudImpl::PointCloudImpl(PointCloud* node)
    : node(node), display(&node->display), visibility(&node->visibility), bounds(&node->bounds) {}

PointCloudImpl::~PointCloudImpl() = default;

bool PointCloudImpl::load(const char*) {
    return false;
}

std::unique_ptr<PointCloudImpl> PointCloudImpl::clone(PointCloud*) {
    return nullptr;
}

filament::Material* PointCloudImpl::material() {
    Context* context = node->getContext();
    // Looking the material up by name first lets all clouds of a context share one; registering it
    // below is what makes the next lookup succeed.
    if (filament::Material* m = context->findMaterial(MATERIAL_NAME)) {
        return m;
    }
    const auto bytes = EmbeddedResources::find(MATERIAL_PACKAGE);
    if (bytes.empty()) {
        Logger::fatal("PointCloudImpl::material() -> missing material package : {}", MATERIAL_PACKAGE);
        return nullptr;
    }
    filament::Material* m =
        filament::Material::Builder().package(bytes.data(), bytes.size()).build(*context->getEngine());
    if (!m) {
        Logger::fatal("PointCloudImpl::material() -> material package does not build : {}", MATERIAL_PACKAGE);
        return nullptr;
    }
    context->registerMaterial(MATERIAL_NAME, m);
    m->getDefaultInstance()->setParameter("unitRatio", 1.0f);
    return m;
}

void PointCloudImpl::update(SceneVisitor&) {}

const utils::Entity* PointCloudImpl::entities() const {
    return nullptr;
}

size_t PointCloudImpl::entityCount() const {
    return 0;
}

uint32_t PointCloudImpl::checksum(uint32_t seed) {
    const size_t n = entityCount();
    // Returning here keeps the null that the base entities() gives from being hashed.
    if (n == 0) {
        return seed;
    }
    seed = crc32(seed, entities(), n * sizeof(utils::Entity));
    return parameterChecksum(seed);
}

std::vector<uint64_t> PointCloudImpl::values() const {
    return {};
}

const char* PointCloudImpl::failure() const {
    return failureText;
}

// The structs are hashed as raw bytes, padding included, and the order of the two calls is part of
// the result.
uint32_t PointCloudImpl::parameterChecksum(uint32_t seed) const {
    seed = crc32(seed, visibility, sizeof(*visibility));
    return crc32(seed, display, sizeof(*display));
}

} // namespace Tulm
