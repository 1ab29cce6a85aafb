#pragma once

namespace Tulm {
class Context;
class Node;
class Resource;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// What a model item asks of the engine's models once a file is loaded (the resource manager does the loading):
// make a model node showing one instance of the shared resource, tell whether a node shows a resource, and switch
// its renderables' shadows. The model subsystem installs its implementation at start-up; without one, model items
// load their files but show nothing. Main thread only.
class ModelNodeMaker {
public:
    virtual ~ModelNodeMaker() = default;

    // A model node with a new instance of the resource (the resource's create-instance, Tulm::Model::fromResource,
    // its animator refreshed), owned by the context; null when the resource is not a model.
    virtual Tulm::Node* instantiate(Tulm::Context& context, Tulm::Resource& resource) = 0;
    // Whether the node shows the resource (is it, or an instance of it).
    virtual bool shows(const Tulm::Node& model, const Tulm::Resource& resource) const = 0;
    // Every renderable of the node's subtree casts (receives) shadows exactly when `enable`.
    virtual void setCastShadows(Tulm::Node& model, bool enable);
    virtual void setReceiveShadows(Tulm::Node& model, bool enable);

    static void install(ModelNodeMaker* maker);
    static ModelNodeMaker* installed();
};

} // namespace Tulm::Studio::IntegrationUI
