/*
 * Runs the plan's frame and feeds it pointer input. The pointer handlers only record pick contexts
 * in the delegator's hover, drag and tap channels; the work on them is left to update, which
 * prepares the delegator, updates the state handler, processes the view passes and then draws each
 * one. Working copies, view records and the three parts belong to the plan, and a frame is driven
 * only when all three parts are installed.
 */
#include "Tulm/Plan/Plan.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Plan/Delegator.h"
#include "Tulm/Plan/Renderer.h"
#include "Tulm/Plan/StateHandler.h"
#include "Tulm/Plan/ViewPass.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraMatrices.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <cfloat>

namespace Tulm::Plan {

using filament::math::double4;
using filament::math::mat4;

namespace {

using Channel = Delegator::Channel;

// The first event of a gesture: incoming becomes first, previous and current.
void begin(Channel& channel, const PickContext& context) {
    // The pick must be stored before the copies are made, or the three snapshots would carry the
    // pick of an earlier event.
    channel.incoming().pick = context;
    channel.snapshots[Channel::FIRST] = channel.incoming();
    channel.snapshots[Channel::PREVIOUS] = channel.incoming();
    channel.snapshots[Channel::CURRENT] = channel.incoming();
}

// A later event: current becomes previous, incoming current.
void advance(Channel& channel, const PickContext& context) {
    channel.incoming().pick = context;
    // Current has to move to previous before it is overwritten. FIRST is left alone: after events
    // A, B and C the channel holds first A, previous B and current C. The step is per event, not
    // per frame.
    channel.snapshots[Channel::PREVIOUS] = channel.snapshots[Channel::CURRENT];
    channel.snapshots[Channel::CURRENT] = channel.incoming();
}

} // namespace

Plan* Plan::create(Context* context) {
    return new Plan(context);
}

Plan::Plan(Context* context) : InteractableNode(context), views(16), clones(16) {
    views.max_load_factor(0.5f);
    clones.max_load_factor(0.5f);
}

Plan::~Plan() {
    // The copies before the parts that may still point at them, the parts before the records.
    clearCopies();
    delegator.reset();
    renderer.reset();
    stateHandler.reset();
    views.clear();
}

void Plan::setDelegator(Delegator* part) {
    std::unique_ptr<Delegator> old = std::move(delegator);
    // The old part is destroyed on return, when the member already holds the new one. The argument
    // must therefore not be the part already installed; null leaves the slot empty, and update
    // then skips the plan's own work.
    delegator.reset(part);
}

void Plan::setRenderer(Renderer* part) {
    std::unique_ptr<Renderer> old = std::move(renderer);
    renderer.reset(part);
}

void Plan::setStateHandler(StateHandler* part) {
    std::unique_ptr<StateHandler> old = std::move(stateHandler);
    stateHandler.reset(part);
}

void Plan::attachView(Screen* screen) {
    views[screen] = ViewRecord();
}

ViewRecord* Plan::viewRecord(const Screen* screen) {
    auto found = views.find(screen);
    // The pointer leads into the map's own storage, and inserting can move entries, so do not keep
    // it across attachView.
    return found == views.end() ? nullptr : &found.value();
}

void Plan::reset() {
    if (delegator) {
        delegator->reset();
    }
    clearCopies();
    for (auto it = views.begin(); it != views.end(); ++it) {
        // The records are emptied in place and the map entries stay. robin_map gives write access
        // through value(), since its iterator's second is const.
        it.value().clear();
    }
}

void Plan::clearCopies() {
    // The map goes first because its values point to copies that the pool destroys.
    clones.clear();
    clonePool.clear();
}

void Plan::update() {
    if (!delegator || !renderer || !stateHandler) {
        InteractableNode::update();
        return;
    }
    delegator->prepare();
    stateHandler->update();
    // Collected once, after the state handler has run, so that process and draw work with the same
    // views and frustums.
    const std::vector<ViewPass> passes = collectViewPasses();
    delegator->process(passes);
    for (const ViewPass& pass : passes) {
        DrawList& list = *pass.drawList;
        const int pushed = list.pushStyles(renderer->style);
        const bool attached = list.attachScreen(pass.screen);
        renderer->begin(pass);
        delegator->draw(pass);
        // Detach only what this pass attached; a false result means there is nothing here to undo.
        // The styles are likewise popped by the count that pushStyles returned.
        if (attached) {
            list.detachScreen();
        }
        list.popStyle(size_t(pushed));
    }
    delegator->finish();
    renderer->end();
    // These two requests last for one driven frame: they stay set through process, draw and
    // finish, and are dropped here. Other request bits are kept.
    stateHandler->requests &= ~(StateHandler::CONFIRM | StateHandler::CANCEL);
    InteractableNode::update();
    // The hover channel lives only in frames that delivered a pointer event.
    flags &= ~HOVER_STATES;
}

std::vector<ViewPass> Plan::collectViewPasses() const {
    std::vector<ViewPass> passes;
    for (auto it = views.begin(); it != views.end(); ++it) {
        Screen* screen = const_cast<Screen*>(it->first);
        Scene* scene = screen ? screen->getScene() : nullptr;
        Node* list = scene ? scene->getDrawList() : nullptr;
        if (!screen || !screen->isActive() || !list || !list->isActive() || !screen->getCamera()) {
            continue;
        }
        // A copy, so the shift below does not move the camera. For a camera at height 100 whose
        // third axis is (0,1,0), the frustum is built from height 101.
        mat4 model = screen->getCamera()->getModelMatrix();
        // One unit back along the viewing axis: what lies just at the near plane still counts as seen.
        model[3] += double4(model[2].xyz, 0.0);
        const mat4 projection = screen->getCamera()->getProjection();
        ViewPass pass;
        pass.drawList = static_cast<DrawList*>(list);
        pass.screen = screen;
        pass.frustum.setMatrix(projection * viewFromModel(model));
        pass.pixelScale = double(screen->pixelScale);
        passes.push_back(pass);
    }
    return passes;
}

uint32_t Plan::contentChecksum(uint32_t seed) {
    return delegator ? delegator->checksum(seed) : seed;
}

Node::ScreenRect Plan::screenBounds(const mat4&, const mat4*) const {
    return {-DBL_MAX / 2.0, -DBL_MAX / 2.0, DBL_MAX, DBL_MAX, -1.0};
}

bool Plan::pick(PickQuery& query, const mat4* box, float* distance) {
    if (!delegator || (stateHandler && stateHandler->isSuspended())) {
        return false;
    }
    if (delegator->pick(query, box, distance)) {
        if (distance) {
            *distance = 0.0f;
        }
        query.stop = true;
        return true;
    }
    const uint32_t bits = query.eventBits;
    // Even when the delegator finds nothing, the plan reports a hit while the channel matching the
    // event holds a primary element, so a drag stays with the plan after the pointer has slid off
    // its element. This path does not set the distance or the stop flag itself.
    return ((bits & PickEvent::HOVER_GROUP) && delegator->hover.primary.hasElement()) ||
           ((bits & PickEvent::PRESS_GROUP) && delegator->drag.primary.hasElement()) ||
           ((bits & PickEvent::TAP) && delegator->tap.primary.hasElement());
}

void Plan::onHoverEnter(PickContext& context) {
    if (delegator) {
        begin(delegator->hover, context);
    }
}

void Plan::onHoverMove(PickContext& context) {
    if (delegator) {
        advance(delegator->hover, context);
    }
}

void Plan::onHover(PickContext& context) {
    onHoverMove(context);
}

// Leaving and cancelling are recorded like a move: the channel is not emptied here, and only the
// stored pick context can tell the events apart.
void Plan::onHoverLeave(PickContext& context) {
    onHoverMove(context);
}

void Plan::onHoverCancel(PickContext& context) {
    onHoverMove(context);
}

void Plan::onPress(PickContext& context) {
    if (delegator) {
        begin(delegator->drag, context);
    }
}

void Plan::onDrag(PickContext& context) {
    if (delegator) {
        advance(delegator->drag, context);
    }
}

void Plan::onHold(PickContext& context) {
    onDrag(context);
}

void Plan::onRelease(PickContext& context) {
    onDrag(context);
}

void Plan::onPressCancel(PickContext& context) {
    onDrag(context);
}

void Plan::onTap(PickContext& context) {
    if (delegator) {
        // A tap is a single event, so only CURRENT is written; the channel's FIRST and PREVIOUS
        // are not updated here.
        delegator->tap.incoming().pick = context;
        delegator->tap.snapshots[Channel::CURRENT] = delegator->tap.incoming();
    }
}

} // namespace Tulm::Plan
