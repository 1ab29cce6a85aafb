#pragma once

#include "studio/widgets/TransformParts.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm::Studio {
class CommandManager;
}

namespace Tulm::Studio::IntegrationUI {

class Item;
class Project;

// The "Transform" section of one item: drags of translation and scaling and a typed rotation, each change
// recorded as an item transform command; the commands of one drag merge into one history entry. `manager` is
// the map editor's when null. Main thread only, inside a UI frame.
bool RenderTransformEditor(Item* item, CommandManager* manager = nullptr);

// The state of the "Transform" section of several selected items: the values entered so far (a field nobody
// entered shows "*") and the items with their transforms. Rebuilt whenever the project or its selection changes.
struct TransformEditorMultiple {
    struct Record {
        Item* item = nullptr;
        TransformParts current;
        TransformParts next;
    };

    // Bits of `entered`: translation x, y, z, rotation x, y, z, scaling x, y, z.
    static constexpr uint32_t kRotationBits = 0x38;

    TransformParts common;
    uint32_t entered = 0;
    const Project* project = nullptr;
    uint32_t selectionHash = 0xffffffffu;
    std::vector<std::unique_ptr<Record>> records;

    // Rebuilds from the current project's selected items when the project or the selection changed, or `force`.
    void sync(bool force);
    void sync(const Project* current, bool force);
    void reset();
};

// Nine typed fields; an entered value goes to every listed item as one undo step (every value entered so far
// is applied again with it). True when it applied a change this frame.
bool RenderTransformEditorMultiple(TransformEditorMultiple& state, CommandManager* manager = nullptr);

} // namespace Tulm::Studio::IntegrationUI
