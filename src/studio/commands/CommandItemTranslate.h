#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"

namespace Tulm::Studio::IntegrationUI {

class Item;

// Shifts an item by a vector; made by the align and originate shape operations. The vector is kept in double
// precision: at map-scale coordinates a float would move the item by up to half a metre. Edits of one item in
// one merge session add up. Main thread only.
class CommandItemTranslate : public CommandBase {
public:
    CommandItemTranslate(Item* item, const double3& delta) : item(item), delta(delta) {}
    ~CommandItemTranslate() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // Only a newer shift of the same item.
    bool merge(CommandBase* other) override;
    bool isMergeable() const override { return true; }

    Item* item;
    double3 delta;
};

} // namespace Tulm::Studio::IntegrationUI
