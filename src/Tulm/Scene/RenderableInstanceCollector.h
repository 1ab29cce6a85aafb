#pragma once

#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/SceneGraphVisitor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filament {
class MaterialInstance;
class RenderableManager;
} // namespace filament

namespace Tulm {

// One Filament renderable, for the editor's per-renderable switches (layer, priority, shadows) and queries.
class RenderableInstance {
public:
    RenderableInstance(utils::Entity entity, filament::RenderableManager* manager);

    size_t primitiveCount() const;
    filament::MaterialInstance* materialInstanceAt(size_t primitive) const;
    void setLayerMask(uint8_t select, uint8_t values);
    void setPriority(uint8_t priority);
    void setCastShadows(bool enable);
    bool isShadowCaster() const;
    void setReceiveShadows(bool enable);
    bool isShadowReceiver() const;
    Node::Bounds bounds() const;

    uint32_t instance = 0;
    filament::RenderableManager* manager = nullptr;
};

// The renderables a collector gathered; each setter applies one call to all of them, in order.
class RenderableInstanceList {
public:
    void setLayerMask(uint8_t select, uint8_t values);
    void setPriority(uint8_t priority);
    void setCastShadows(bool enable);
    void setReceiveShadows(bool enable);

    std::vector<uint32_t> instances;
    filament::RenderableManager* manager = nullptr;
};

// Gathers the renderable instances of a node, or of its whole subtree, so that they can be switched in one call.
// Every node whose mask has a bit in each field is reached; the active flag is not consulted.
class RenderableInstanceCollector : public SceneGraphVisitor {
public:
    explicit RenderableInstanceCollector(filament::RenderableManager* manager) : manager(manager) {}

    RenderableInstanceList collect(Node* start, bool recursive);
    bool visit(Node* node) override;

private:
    filament::RenderableManager* manager;
    bool recursive = true;
    std::vector<uint32_t> instances;
};

} // namespace Tulm
