#pragma once

#include "studio/document/ModelNodeMaker.h"

namespace Tulm::Studio::IntegrationUI {

// The model items' road to the engine: each item shows its own instance of the asset's shared model resource
// through a `Tulm::Model` node, which owns the instance. Installed once at start-up (`ModelNodeMaker::install`);
// main thread only.
class ModelResourceMaker : public ModelNodeMaker {
public:
    Tulm::Node* instantiate(Tulm::Context& context, Tulm::Resource& resource) override;
    bool shows(const Tulm::Node& model, const Tulm::Resource& resource) const override;
};

} // namespace Tulm::Studio::IntegrationUI
