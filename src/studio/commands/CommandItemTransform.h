#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

class Item;

// Replaces an item's transform; made by the transform gizmos and the transform panel. Inside one merge session
// the edits of one item fold into one entry that keeps the first old and the last new transform. Main thread only.
class CommandItemTransform : public CommandBase {
public:
    CommandItemTransform(Item* item, const mat4& oldTransform, const mat4& newTransform)
        : item(item), oldTransform(oldTransform), newTransform(newTransform) {}
    ~CommandItemTransform() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // Only a newer transform of the same item: folding another item's edit in would lose its undo.
    bool merge(CommandBase* other) override;
    bool isMergeable() const override { return true; }

    Item* item;
    mat4 oldTransform;
    mat4 newTransform;
};

} // namespace Tulm::Studio::IntegrationUI
