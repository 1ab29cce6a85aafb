#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <utils/Entity.h>

namespace filament {
class Material;
}

namespace Tulm {

class PointCloud;
class SceneVisitor;
struct PointCloudBounds;
struct PointCloudDisplayParameters;
struct PointCloudVisibilityParameters;

// What loads, selects and uploads the points of one point-cloud node: one subclass per kind of cloud file. The
// node owns it and hands it its per-frame visit. Main thread only.
class PointCloudImpl {
public:
    explicit PointCloudImpl(PointCloud* node);
    virtual ~PointCloudImpl();

    PointCloudImpl(const PointCloudImpl&) = delete;
    PointCloudImpl& operator=(const PointCloudImpl&) = delete;

    virtual bool load(const char* path);
    // An implementation for another node that shares this one's loaded data; null when there is none.
    virtual std::unique_ptr<PointCloudImpl> clone(PointCloud* node);
    // The context's "point_cloud::point_sprite" material, built from the program's package on first use.
    virtual filament::Material* material();
    virtual void update(SceneVisitor& visitor);
    virtual const utils::Entity* entities() const;
    virtual size_t entityCount() const;
    // The seed when there is nothing drawn; else CRC-32 over the entities and the node's parameters.
    virtual uint32_t checksum(uint32_t seed);
    virtual std::vector<uint64_t> values() const;
    // Why the cloud shows nothing, in words (Tulm/PointCloud/PointCloudFailure.h), once its load or what the load
    // set going failed; null while it has not. Asked every frame.
    virtual const char* failure() const;

    PointCloud* getNode() const { return node; }

protected:
    // CRC-32 of the node's visibility then display parameters, chained from `seed`.
    uint32_t parameterChecksum(uint32_t seed) const;

    PointCloud* node;
    PointCloudDisplayParameters* display;
    PointCloudVisibilityParameters* visibility;
    PointCloudBounds* bounds;
    // What `failure` answers: set by a load that failed.
    const char* failureText = nullptr;
};

} // namespace Tulm
