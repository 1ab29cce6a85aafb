#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"

#include <memory>
#include <vector>

namespace Tulm::Plan {
class Object;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

// The drag of one plan object, recorded after the drag moved it. Drags of the same object add up. Main thread only.
class CommandPlanObjectTranslate : public CommandBase {
public:
    CommandPlanObjectTranslate(Tulm::Plan::Object* object, const double3& delta) : object(object), delta(delta) {}
    ~CommandPlanObjectTranslate() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // Only a newer drag of the same object: folding in another object's move would lose its undo.
    bool merge(CommandBase* other) override;
    bool isMergeable() const override { return true; }

    Tulm::Plan::Object* object;
    double3 delta;
};

// The drag of several plan objects. When their kinds differ, edges (their end nodes move them) and anchored labels
// (they follow their targets) are not moved on their own. The object list lives outside the slot.
class CommandPlanObjectTranslateMultiple : public CommandBase {
public:
    CommandPlanObjectTranslateMultiple(Tulm::Plan::Object* const* first, size_t count, const double3& delta);
    ~CommandPlanObjectTranslateMultiple() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // Only a newer drag of the same list of objects.
    bool merge(CommandBase* other) override;
    bool isMergeable() const override { return true; }

    const std::vector<Tulm::Plan::Object*>& objects() const { return *list; }

    double3 delta;
    bool sameKind = true;

private:
    void move(const double3& by) const;

    std::unique_ptr<std::vector<Tulm::Plan::Object*>> list;
};

} // namespace Tulm::Studio::IntegrationUI
