#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandFacing.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Item;
class Layer;
class Project;
class Stage;

// Adds a layer to a stage's layer list (<Add>) or takes it out (<Remove>). A removed layer leaves the list and the
// scene with all its items, which keep their own state and count as removed through it; undo puts the same layer
// back. `index` all bits set appends; each run stores the position it used.
template <CommandFacing F> class CommandLayerAddOrRemove : public CommandBase {
public:
    CommandLayerAddOrRemove(Project* project, Stage* stage, Layer* layer, uint64_t index)
        : project(project), stage(stage), layer(layer), index(index) {}
    ~CommandLayerAddOrRemove() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Project* project;
    Stage* stage;
    Layer* layer;
    uint64_t index;
};

// Moves a layer inside its stage's list.
class CommandLayerReorder : public CommandBase {
public:
    CommandLayerReorder(Layer* layer, uint64_t from, uint64_t to);
    ~CommandLayerReorder() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Stage* stage;
    Layer* layer;
    uint64_t from;
    uint64_t to;
};

// Moves every item of `source` to the front of `target`. Both lists are copied when the command is made, and redo
// and undo rebuild them from the copies, so they never depend on what the lists hold when they run. The emptied
// source stays in its stage.
class CommandLayerMerge : public CommandBase {
public:
    CommandLayerMerge(Project* project, Layer* target, Layer* source);
    ~CommandLayerMerge() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Project* project;
    Layer* target;
    std::vector<Item*> targetItems; // outside the pool slot; freed with the command
    Layer* source;
    std::vector<Item*> sourceItems;
};

extern template class CommandLayerAddOrRemove<CommandFacing::Add>;
extern template class CommandLayerAddOrRemove<CommandFacing::Remove>;

} // namespace Tulm::Studio::IntegrationUI
