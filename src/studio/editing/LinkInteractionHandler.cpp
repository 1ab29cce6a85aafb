/*
 * Drives link mode from accept(): it refreshes the candidates, finds the object under the pointer,
 * lets the visitors draw, and after a tap has them link to the target. refresh() compares project,
 * selection hash and camera with the stored ones and calls rebuild() when one differs. The
 * visitors work on this handler's shared state, so pickState and target must be set before they
 * run.
 */
#include "studio/editing/LinkInteractionHandler.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/ToolAction.h"
#include "studio/document/Locatable.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <cstring>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The link mode's screen-space hit test.
constexpr uint32_t kLinkPick = 1;

// The view is compared byte by byte, so the smallest change in it counts as a new camera.
bool sameCamera(const Tulm::PickContext& a, const Tulm::PickContext& b) {
    return std::memcmp(&a.ray().view, &b.ray().view, sizeof(a.ray().view)) == 0 && a.screen == b.screen;
}

} // namespace

LinkInteractionHandler::LinkInteractionHandler(Tulm::Context* context)
    : InteractionHandler(context), visitors(16), hoverables(16) {
    enabled = [context] { return IsLinkModeLive(context); };
    visitors.max_load_factor(0.5f);
    hoverables.max_load_factor(0.75f);
}

LinkInteractionHandler::~LinkInteractionHandler() = default;

int LinkInteractionHandler::viewIndex() const {
    const Tulm::Screen* main = GlobalContext::Instance()->mainScreen;
    // Only views 0 to 3 are tried; a null main screen or pick screen ends the loop at once and
    // gives 0.
    for (size_t i = 0; main && pickState.screen && i < 4; ++i) {
        if (main->getSubScreen(i) == pickState.screen) {
            return int(i);
        }
    }
    return 0;
}

void LinkInteractionHandler::accept(Tulm::SceneVisitor& visitor, float) {
    Tulm::Screen* screen = visitor.screen();
    const Tulm::PickHandler* picks = screen ? screen->getPickHandler() : nullptr;
    if (!picks || picks->getHoverContext().screen != screen || !pick()) {
        // The drawn flag limits this to one reset after the marks were last shown.
        if (drawn) {
            drawn = false;
            reset();
        }
        return;
    }
    const bool tapped = (flags & TAPPED) != 0;
    const Tulm::PickContext& state = tapped ? picks->getGestureContext() : picks->getHoverContext();
    // On a tap only target is looked up; hovered keeps its earlier value for the drawing below.
    tapped ? updateTarget(state) : updateHovered(state);
    auto* list = static_cast<Tulm::DrawList*>(visitor.drawList());
    const bool attached = list && list->attachScreen();
    for (auto& [type, linkVisitor] : visitors) {
        linkVisitor->draw(&visitor);
    }
    // Linking comes after drawing because it ends in reset(), which empties the lists the marks
    // are drawn from.
    if (target) {
        applyTarget();
    }
    if (attached) {
        list->detachScreen();
    }
    drawn = true;
}

void LinkInteractionHandler::refresh(const Tulm::PickContext& state) {
    Project* current = GlobalContext::Instance()->project;
    if (current != project) {
        project = current;
        dirty = true;
        target = nullptr;
    }
    if (!project) {
        return;
    }
    if (const uint32_t hash = project->selection().hash(); hash != selectionHash) {
        selectionHash = hash;
        dirty = true;
    }
    // pickState is replaced only when the camera changes, so moving the pointer alone rebuilds
    // nothing; the callers still hit-test with the fresh state.
    if (!sameCamera(state, pickState)) {
        pickState = state;
    } else if (!dirty) {
        return;
    }
    rebuild();
}

void LinkInteractionHandler::rebuild() {
    dirty = false;
    hoverables.clear();
    for (auto& [type, visitor] : visitors) {
        visitor->reset();
    }
    for (auto& [type, visitor] : visitors) {
        project->visitTree(*visitor);
    }
}

Locatable* LinkInteractionHandler::findTopmost(const Tulm::PickContext& state) const {
    for (auto it = hoverables.rbegin(); it != hoverables.rend(); ++it) {
        if ((*it)->pickOnScreen(state.ray(), kLinkPick)) {
            return *it;
        }
    }
    return nullptr;
}

void LinkInteractionHandler::updateHovered(const Tulm::PickContext& state) {
    refresh(state);
    hovered = findTopmost(state);
}

void LinkInteractionHandler::updateTarget(const Tulm::PickContext& state) {
    refresh(state);
    target = findTopmost(state);
}

void LinkInteractionHandler::applyTarget() {
    if (!target) {
        return;
    }
    for (auto& [type, visitor] : visitors) {
        // Visitors may read target from this handler, so reset() has to wait until all of them
        // have run.
        visitor->link();
    }
    reset();
}

void LinkInteractionHandler::reset() {
    selectionHash = 0;
    // Clearing the project is what forces the next rebuild: refresh() then finds a different
    // current project and sets dirty.
    project = nullptr;
    target = nullptr;
    hovered = nullptr;
    pickState = Tulm::PickContext{};
    hoverables.clear();
    for (auto& [type, visitor] : visitors) {
        visitor->reset();
    }
}

// The select tool is chosen even when no handler is given.
void LinkInteractionHandler::cancel(LinkInteractionHandler* handler) {
    if (handler) {
        handler->reset();
    }
    SelectTool();
}

} // namespace Tulm::Studio::IntegrationUI
