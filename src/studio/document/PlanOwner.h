#pragma once

#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/GraphNode.h"
#include "Tulm/Plan/Label.h"
#include "Tulm/Plan/Shape.h"

namespace Tulm::Studio::IntegrationUI {

class Item;

// The plan objects keep their item as an untyped owner (the engine knows no items): it is always stored as an
// `Item*` and read back as one here.
inline Item* ownerItem(const Tulm::Plan::Object* object) {
    return object ? static_cast<Item*>(object->owner) : nullptr;
}

inline void setOwnerItem(Tulm::Plan::Object& object, Item* item) {
    object.owner = item;
}

} // namespace Tulm::Studio::IntegrationUI
