#pragma once

namespace Tulm {
class SceneVisitor;
}

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Reference;

// The custom range of a selected object in the select tool: the range geometry's outline in the owner's layer
// colour, thin over a wider, darker one, in batch 3 of the view's draw list. Nothing for another tool, an owner
// that is not a selected item in a layer, or a range that is not live.
void renderCustomRangeOutline(Tulm::SceneVisitor* visitor, const Identifiable* owner, const Reference& customRange);

} // namespace Tulm::Studio::IntegrationUI
