#pragma once

#include "studio/editing/InteractionHandler.h"
#include "studio/editing/LinkInteractionVisitor.h"

#include "Tulm/Scene/PickContext.h"

#include <tsl/ordered_set.h>
#include <tsl/robin_map.h>

#include <cstdint>
#include <memory>
#include <typeindex>

namespace Tulm::Studio::IntegrationUI {

class Locatable;
class Project;

// The link tool's pointer mode. In the view under the pointer it marks every object its visitors find linkable to
// the selection, highlights the one under the pointer, and on a tap applies the visitors' operation to it. The
// hoverables are rebuilt only when the project, the selection or that view's camera changed. Live while the link
// tool is current, space is up and something is selected. Main thread only.
class LinkInteractionHandler : public InteractionHandler {
public:
    explicit LinkInteractionHandler(Tulm::Context* context);
    ~LinkInteractionHandler() override;

    // A visitor of the class, kept unless one of that class is registered already.
    template <typename T> T* registerVisitor() {
        const std::type_index key(typeid(T));
        if (auto found = visitors.find(key); found != visitors.end()) {
            return static_cast<T*>(found->second.get());
        }
        auto visitor = std::make_unique<T>(this);
        T* made = visitor.get();
        visitors.emplace(key, std::move(visitor));
        return made;
    }

    void accept(Tulm::SceneVisitor& visitor, float dt) override;
    void refresh(const Tulm::PickContext& state);
    // The hoverable under the state's pointer, the last inserted first; null when none is hit.
    Locatable* findTopmost(const Tulm::PickContext& state) const;
    void updateHovered(const Tulm::PickContext& state);
    void updateTarget(const Tulm::PickContext& state);
    void applyTarget();
    void reset();
    // Escape in the link tool: resets the handler (when there is one), then the select tool, applied.
    static void cancel(LinkInteractionHandler* handler);

    // The index of the pick state's screen among the main screen's views (0 when it is none of them).
    int viewIndex() const;

    tsl::robin_map<std::type_index, std::unique_ptr<LinkInteractionVisitor>> visitors;
    tsl::ordered_set<Locatable*> hoverables;
    Project* project = nullptr;
    uint32_t selectionHash = 0;
    Tulm::PickContext pickState;
    Locatable* target = nullptr;
    Locatable* hovered = nullptr;
    bool dirty = true;
    bool drawn = false;

private:
    void rebuild();
};

} // namespace Tulm::Studio::IntegrationUI
