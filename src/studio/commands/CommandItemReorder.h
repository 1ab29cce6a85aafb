#pragma once

#include "studio/commands/CommandBase.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Item;
class Layer;
class Project;

// An item's move to another position in its own layer. Main thread only.
class CommandItemReorder : public CommandBase {
public:
    // The layer is the item's own.
    CommandItemReorder(Project* project, Item* item, uint64_t from, uint64_t to);
    ~CommandItemReorder() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Project* project;
    Layer* layer;
    Item* item;
    uint64_t from;
    uint64_t to;
};

} // namespace Tulm::Studio::IntegrationUI
