#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"

#include <utility>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Item;
class Stage;

// Moves all content of a stage by a pasted matrix: every item's transform (edges excepted, they follow their
// nodes) becomes M times its own, in the stage's frame. Undo puts back the transforms the items had, so it is
// exact and works for a matrix without an inverse. Main thread only.
class CommandStageTransform : public CommandBase {
public:
    CommandStageTransform(Stage* stage, const mat4& matrix) : stage(stage), matrix(matrix) {}
    ~CommandStageTransform() override = default;

    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Stage* stage;
    mat4 matrix;

private:
    // The items moved and their transforms before the first redo.
    std::vector<std::pair<Item*, mat4>> before;
    bool captured = false;
};

} // namespace Tulm::Studio::IntegrationUI
