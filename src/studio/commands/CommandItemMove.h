#pragma once

#include "studio/commands/CommandBase.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Item;
class Layer;
class Project;

// An item's move from its layer into another one (or to another place in the same one). Undo puts it back where
// it stood. Main thread only.
class CommandItemMove : public CommandBase {
public:
    // The source and its position come from the item now; the position in the target is held to the target's
    // item count (all bits set appends).
    CommandItemMove(Project* project, Item* item, Layer* targetLayer, uint64_t position);
    ~CommandItemMove() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Project* project;
    Item* item;
    Layer* sourceLayer;
    uint64_t sourceIndex;
    Layer* targetLayer;
    uint64_t targetIndex;
};

} // namespace Tulm::Studio::IntegrationUI
