#pragma once

namespace Tulm::Studio::IntegrationUI {

// Enters the inspector panels of the project, stages and stage groups, route-graph nodes and edges, point clouds
// and street views into the panel registries. Repeating it changes nothing.
void RegisterObjectPanels();

} // namespace Tulm::Studio::IntegrationUI
