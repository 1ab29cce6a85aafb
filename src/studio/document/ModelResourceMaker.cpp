/*
 * Makes model nodes from loaded resources and tells which resource a node shows. Each node gets an
 * instance of its own, so several can share one loaded file; null is returned if any step fails.
 */
#include "studio/document/ModelResourceMaker.h"

#include "Tulm/Resource/Model.h"
#include "Tulm/Resource/Resource.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

Tulm::Node* ModelResourceMaker::instantiate(Tulm::Context& context, Tulm::Resource& resource) {
    if (resource.type() != Tulm::Resource::MODEL) {
        return nullptr;
    }
    Tulm::Resource* made = nullptr;
    if (resource.createInstances(&made, 1) != 1 || !made) {
        return nullptr;
    }
    // The node owns the instance from here on; one it refuses is ours to drop.
    std::unique_ptr<Tulm::Resource> instance(made);
    Tulm::Model* model = Tulm::Model::fromResource(&context, instance.get());
    if (!model) {
        return nullptr;
    }
    instance.release();
    model->refreshAnimator();
    return model;
}

bool ModelResourceMaker::shows(const Tulm::Node& node, const Tulm::Resource& resource) const {
    const auto* model = dynamic_cast<const Tulm::Model*>(&node);
    const Tulm::Resource* shown = model ? model->getResource() : nullptr;
    // Nodes made by instantiate() hold an instance, not the resource itself, so they match through
    // isInstanceOf(); the pointer comparison covers a node built directly on the resource.
    return shown && (shown == &resource || shown->isInstanceOf(&resource));
}

} // namespace Tulm::Studio::IntegrationUI
